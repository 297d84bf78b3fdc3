<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>VastrelCommon::Ui::EnumConvert</name>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>KV-514</source>
        <translation>KV-514</translation>
    </message>
    <message>
        <source>Abonent</source>
        <translation>Абонент</translation>
    </message>
    <message>
        <source>KV-511</source>
        <translation>KV-511</translation>
    </message>
    <message>
        <source>KV-512</source>
        <translation>KV-512</translation>
    </message>
    <message>
        <source>KV-513</source>
        <translation>KV-513</translation>
    </message>
    <message>
        <source>KV-513 Belt Pack</source>
        <translation>KV-513 Поясной</translation>
    </message>
    <message>
        <source>KV-515</source>
        <translation>KV-515</translation>
    </message>
    <message>
        <source>KV-518</source>
        <translation>KV-518</translation>
    </message>
    <message>
        <source>KV-520</source>
        <translation>KV-520</translation>
    </message>
    <message>
        <source>KV-522</source>
        <translation>KV-522</translation>
    </message>
    <message>
        <source>KV-526</source>
        <translation>KV-526</translation>
    </message>
    <message>
        <source>KV-526Z</source>
        <translation>KV-526Z</translation>
    </message>
    <message>
        <source>KV-530</source>
        <translation>KV-530</translation>
    </message>
    <message>
        <source>KV-534</source>
        <translation>KV-534</translation>
    </message>
    <message>
        <source>KV-542</source>
        <translation>KV-542</translation>
    </message>
    <message>
        <source>KV-550</source>
        <translation>KV-550</translation>
    </message>
    <message>
        <source>KV-550W</source>
        <translation>KV-550W</translation>
    </message>
    <message>
        <source>SIP proxy</source>
        <translation>SIP-прокси</translation>
    </message>
    <message>
        <source>Trunk</source>
        <translation>Транк</translation>
    </message>
    <message>
        <source>Ingest</source>
        <translation>Запись</translation>
    </message>
    <message>
        <source>Virtual device</source>
        <translation>Виртуальное устройство</translation>
    </message>
    <message>
        <source>DECT</source>
        <translation>DECT</translation>
    </message>
    <message>
        <source>KV-517</source>
        <translation>KV-517</translation>
    </message>
    <message>
        <source>Zontra</source>
        <translation>Zontra</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Английский</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Русский</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Низкий</translation>
    </message>
    <message>
        <source>Moderate</source>
        <translation>Умеренный</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Высокий</translation>
    </message>
    <message>
        <source>VeryHigh</source>
        <translation>Очень высокий</translation>
    </message>
    <message>
        <source>AES</source>
        <translation>AES</translation>
    </message>
    <message>
        <source>Analog</source>
        <translation>Analog</translation>
    </message>
    <message>
        <source>Dante</source>
        <translation>Dante</translation>
    </message>
    <message>
        <source>Dante_Ex</source>
        <translation>Dante_Ex</translation>
    </message>
    <message>
        <source>MIC</source>
        <translation>MIC</translation>
    </message>
</context>
<context>
    <name>VastrelCommon::Ui::Helper</name>
    <message>
        <source>Pellago</source>
        <translation>Пеллаго</translation>
    </message>
    <message>
        <source>Vastrel</source>
        <translation>Вастрел</translation>
    </message>
    <message>
        <source>pellago</source>
        <translation>пеллаго</translation>
    </message>
    <message>
        <source>vastrel</source>
        <translation>вастрел</translation>
    </message>
</context>
<context>
    <name>LoginPasswordDialogWindow</name>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Confirm new pasword</source>
        <translation>Подтвердите новый пароль</translation>
    </message>
    <message>
        <source>Literal hiding mode is enabled!</source>
        <translation>Включен режим скрытия символов!</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Логин</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Новый пароль</translation>
    </message>
    <message>
        <source>Old password</source>
        <translation>Старый пароль</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Passwords do not match!</source>
        <translation>Пароли не совпадают!</translation>
    </message>
    <message>
        <source>The new password is the same as the old one!</source>
        <translation>Новый пароль совпадает со старым!</translation>
    </message>
</context>
</TS>
