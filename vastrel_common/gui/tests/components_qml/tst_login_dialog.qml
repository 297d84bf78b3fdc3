import QtQuick
import QtQuick.Controls
import QtTest
import vastrel_common.gui as VtlCommonUi

// The login and password dialog under real key and mouse events: what each
// mode sends, its checks, the disabled Apply, the ways it closes, the
// hidden-characters mode and the Russian catalogue.
Item {
    id: root
    width: 640
    height: 480

    Component {
        id: dialogMaker
        VtlCommonUi.LoginPasswordDialogWindow {}
    }

    ComponentTestCase {
        id: test
        name: "LoginDialog"

        property var dialog
        property var popup
        property var loginSent
        property var passwordSent
        property var closed

        function init() {
            dialog = createTemporaryObject(dialogMaker, root)
            verify(dialog !== null)
            popup = field("pasword_change_dialog")
            loginSent = counter(dialog, "sendLoginAndPassToServer")
            passwordSent = counter(dialog, "sendNewPasswordToServer")
            closed = counter(dialog, "userCloseDialog")
        }
        function cleanup() {
            catalogue.remove()
        }

        function field(name) {
            const found = findChild(dialog, name)
            verify(found !== null, name)
            return found
        }
        function error() {
            return field("exception_detail_label").text
        }
        function openLogin(login) {
            dialog.needUserAuthorization(login, "Enter login and password")
            tryCompare(popup, "opened", true)
        }
        function openChange(login) {
            dialog.changePassword(login, "Change password")
            tryCompare(popup, "opened", true)
        }
        // Clicks into the field and types `text` key by key.
        function type(name, text) {
            const input = field(name)
            mouseClick(input)
            tryVerify(() => input.activeFocus, 2000, name + " takes the focus")
            for (const c of text)
                keyClick(c)
            compare(input.text.slice(-text.length), text)
        }

        function test_loginModeSendsLoginAndPassword() {
            openLogin("operator")
            compare(field("login_field").text, "operator")
            verify(field("login_field").activeFocus)
            verify(!field("apply_button").enabled, "no password yet")
            keyClick(Qt.Key_Return)
            compare(loginSent.value, 0)

            type("old_pass_field", "secret")
            verify(field("apply_button").enabled)
            keyClick(Qt.Key_Return)
            compare(loginSent.value, 1)
            compare(loginSent.args[0], ["operator", "secret"])
            verify(popup.opened, "the host closes it")
            compare(error(), "")

            mouseClick(field("apply_button"))
            compare(loginSent.value, 2)
        }

        // A change of password typed before a login request switched the open
        // dialog over stays in the hidden fields; the login does not look at it.
        function test_loginModeIgnoresHiddenChangeFields() {
            openChange("operator")
            type("new_pass_field", "abc")
            type("confirm_pass_field", "xyz")
            openLogin("operator")
            verify(!field("new_pass_field").visible)
            type("old_pass_field", "abc")
            keyClick(Qt.Key_Enter)
            compare(error(), "")
            compare(loginSent.value, 1)
            compare(loginSent.args[0], ["operator", "abc"])
        }

        function test_changeModeChecksThenSends() {
            field("old_pass_field").text = "left over"
            openChange("op")
            compare(field("old_pass_field").text, "", "cleared on opening")
            verify(field("old_pass_field").activeFocus)

            type("old_pass_field", "same")
            type("new_pass_field", "same")
            verify(!field("apply_button").enabled, "no confirmation yet")
            keyClick(Qt.Key_Return)
            compare(error(), "")
            type("confirm_pass_field", "other")
            verify(field("apply_button").enabled)
            keyClick(Qt.Key_Return)
            // The sameness check comes first, even with a confirmation that differs.
            compare(error(), "The new password is the same as the old one!")

            field("new_pass_field").clear()
            type("new_pass_field", "new")
            mouseClick(field("apply_button"))
            compare(error(), "Passwords do not match!")
            compare(passwordSent.value, 0)

            field("confirm_pass_field").clear()
            type("confirm_pass_field", "new")
            keyClick(Qt.Key_Return)
            compare(passwordSent.value, 1)
            compare(passwordSent.args[0], ["op", "new", "same"])
            compare(loginSent.value, 0)
            verify(popup.opened)
        }

        // Every way of closing, in either mode, emits the close once and
        // clears the fields and the error line.
        function test_closingClears_data() {
            return [
                { tag: "Escape, login", login: true, close: () => keyClick(Qt.Key_Escape) },
                { tag: "Cancel, login", login: true, close: () => mouseClick(field("cancel_button")) },
                { tag: "Cancel, change", login: false, close: () => mouseClick(field("cancel_button")) },
                { tag: "closeDialog, login", login: true, close: () => dialog.closeDialog() },
                { tag: "closeDialog, change", login: false, close: () => dialog.closeDialog() },
            ]
        }
        function test_closingClears(data) {
            if (data.login) {
                openLogin("operator")
            } else {
                openChange("op")
                type("new_pass_field", "new")
            }
            type("old_pass_field", "typed")
            dialog.showError("Wrong password")
            data.close()
            tryCompare(popup, "opened", false)
            compare(closed.value, 1)
            for (const name of ["login_field", "old_pass_field", "new_pass_field", "confirm_pass_field"])
                compare(field(name).text, "", name)
            compare(error(), "")
        }

        function test_secondLoginRequestKeepsWhatWasTyped() {
            openLogin("operator")
            type("old_pass_field", "secret")
            dialog.showError("Wrong password")
            dialog.needUserAuthorization("operator", "again")
            compare(field("old_pass_field").text, "secret")
            compare(error(), "Wrong password")
        }

        function test_hiddenLiteralsMode() {
            dialog.passwordPolicyHideLiterals = true
            openLogin("operator")
            compare(field("login_field").text, "", "the login is not filled in")
            verify(field("hidden_literals_notice").visible)
            compare(popup.height, 220)
            type("old_pass_field", "secret")
            compare(field("old_pass_field").echoMode, TextInput.NoEcho)
            compare(field("old_pass_field").displayText, "")
        }

        function test_sizes_data() {
            return [
                { tag: "login", login: true, hide: false, width: 260, height: 200 },
                { tag: "login hidden", login: true, hide: true, width: 260, height: 220 },
                { tag: "change", login: false, hide: false, width: 360, height: 220 },
                { tag: "change hidden", login: false, hide: true, width: 360, height: 240 },
            ]
        }
        function test_sizes(data) {
            dialog.passwordPolicyHideLiterals = data.hide
            if (data.login)
                openLogin("op")
            else
                openChange("op")
            compare(popup.width, data.width)
            compare(popup.height, data.height)
        }

        function test_russianCatalogue() {
            verify(catalogue.install(":/vastrel/common/translations/ru_RU.qm"))
            openChange("op")
            compare(field("confirm_pass_label").text, "Подтвердите новый пароль")
            compare(field("apply_button").text, "Применить")
            type("old_pass_field", "a")
            type("new_pass_field", "b")
            type("confirm_pass_field", "c")
            keyClick(Qt.Key_Return)
            compare(error(), "Пароли не совпадают!")
        }
    }
}
