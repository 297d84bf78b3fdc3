/*
 * Checks a limit on single characters: a text passes when the code point of each character, read
 * as a plain number, fits into `length` bytes. The table gives every text to both userValidate and
 * validate, which must agree. The later tests keep one validator alive, to show that neither an
 * earlier text nor an oversized length changes its answers.
 */
#include <gtest/gtest.h>

#include "vastrel_common/gui/CharacterByteLimitValidator.h"

namespace {

using VastrelCommon::Ui::CharacterByteLimitValidator;

// UTF-8 size does not matter: U+00E9 takes two bytes there, yet passes at length 1 because 0xE9
// fits one byte, while U+0100 does not.
TEST(CharacterByteLimitValidator, AcceptsCharactersThatFitTheLength) {
  struct Row {
    const char* name;
    int length;
    QString text;
    bool accepted;
  };
  const QString emoji = QString::fromUcs4(U"\U0001F600");
  const Row rows[] = {
      {"empty, default", 2, QString(), true},
      {"empty, length 0", 0, QString(), true},
      {"latin", 2, QStringLiteral("Panel 7"), true},
      {"cyrillic", 2, QString::fromUtf8("Пульт"), true},
      {"cjk", 2, QString::fromUtf8("面板"), true},
      {"U+FFFF", 2, QString(QChar(0xFFFF)), true},
      {"emoji alone", 2, emoji, false},
      {"emoji at the end", 2, QStringLiteral("abc") + emoji, false},
      {"emoji in the middle", 2, QStringLiteral("ab") + emoji + QStringLiteral("cd"), false},
      {"length 1, U+00E9", 1, QString(QChar(0x00E9)), true},
      {"length 1, U+0100", 1, QString(QChar(0x0100)), false},
      {"length 1, U+8000", 1, QString(QChar(0x8000)), false},
      {"length 3, emoji", 3, emoji, true},
      {"length 4, emoji", 4, emoji, true},
      {"length 0, U+0000", 0, QString(QChar(0)), true},
      {"length 0, 'a'", 0, QStringLiteral("a"), false},
      // A lone surrogate is U+FFFD, wherever it stands.
      {"lone high surrogate at the end", 2, QStringLiteral("a") + QChar(0xD83D), true},
      {"lone high surrogate at the end, length 1", 1, QStringLiteral("a") + QChar(0xD83D), false},
      {"lone low surrogate", 1, QString(QChar(0xDE00)), false},
  };
  for (const Row& row : rows) {
    CharacterByteLimitValidator validator;
    validator.setLength(row.length);
    QString text = row.text;
    int pos = 0;
    EXPECT_EQ(validator.userValidate(row.text), row.accepted) << row.name;
    // A refused text is Invalid, not Intermediate, so a line edit would reject the keystroke.
    EXPECT_EQ(validator.validate(text, pos),
              row.accepted ? QValidator::Acceptable : QValidator::Invalid)
        << row.name;
    // validate gets the text by reference and could edit it; it must only judge it.
    EXPECT_EQ(text, row.text) << row.name;
  }
}

// One validator checks every text of a field: the half of a surrogate pair
// that ends one text is not joined to the other half beginning the next, so
// each answer is that of the text alone.
TEST(CharacterByteLimitValidator, AnswersDoNotDependOnTheTextBefore) {
  CharacterByteLimitValidator validator;
  EXPECT_TRUE(validator.userValidate(QStringLiteral("ab") + QChar(0xD83D)));
  // Joined to the high half above, this low half would make U+1F600, which needs three bytes and
  // fails at length 2.
  EXPECT_TRUE(validator.userValidate(QString(QChar(0xDE00)) + QStringLiteral("cd")));
  EXPECT_TRUE(validator.userValidate(QStringLiteral("x") + QChar(0xD83D)));
  EXPECT_TRUE(validator.userValidate(QString(QChar(0xDE00))));
  EXPECT_FALSE(validator.userValidate(QString::fromUcs4(U"\U0001F600")));
  EXPECT_TRUE(validator.userValidate(QStringLiteral("z")));
}

TEST(CharacterByteLimitValidator, LengthAboveFourIsIgnored) {
  CharacterByteLimitValidator validator;
  EXPECT_EQ(validator.length(), 2);
  // 5 is dropped, not clamped to 4.
  validator.setLength(5);
  EXPECT_EQ(validator.length(), 2);
  validator.setLength(0);
  EXPECT_EQ(validator.length(), 0);
  // A negative length is stored as given.
  validator.setLength(-3);
  EXPECT_EQ(validator.length(), -3);
}

}  // namespace
