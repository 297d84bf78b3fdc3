<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ApplicationWindowArea</name>
    <message>
        <source>Enter login and password</source>
        <translation>Введите логин и пароль</translation>
    </message>
    <message>
        <source>In:</source>
        <translation>Вход: </translation>
    </message>
    <message>
        <source>Out:</source>
        <translation>Выход: </translation>
    </message>
    <message>
        <source>Speak</source>
        <translation>Говорим</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>Слушаем</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Your password is expired! Please enter a new password!</source>
        <translation>Ваш пароль устарел! Введите новый пароль!</translation>
    </message>
    <message>
        <source>RTP</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Common</name>
    <message>
        <source>Information</source>
        <translation>Информация</translation>
    </message>
</context>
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
<context>
    <name>Kv5xx::QmlBridge</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>error: </source>
        <translation>ошибка: </translation>
    </message>
    <message>
        <source>Connected, active</source>
        <translation>Подключено, активен</translation>
    </message>
    <message>
        <source>Connected, inactive</source>
        <translation>Подключено, неактивен</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Отключено</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Подключено</translation>
    </message>
    <message>
        <source>Inactive</source>
        <translation>Неактивен</translation>
    </message>
    <message>
        <source>compiled against: %1, run-time: %2</source>
        <translation>собрано с Qt %1, выполняется с Qt %2</translation>
    </message>
</context>
</TS>
