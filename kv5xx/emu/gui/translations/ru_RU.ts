<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Kv5xxEmuApplication</name>
    <message>
        <source> Emulator</source>
        <translation> Эмулятор</translation>
    </message>
</context>
<context>
    <name>Kv5xx::Ui::ValidationNoticeTranslator</name>
    <message>
        <source>Must be in interval between %1 and %2</source>
        <translation>Должно быть в интервале от %1 до %2</translation>
    </message>
</context>
</TS>
