<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>DebugLogArea</name>
    <message>
        <source>Copy all</source>
        <translation>Копировать всё</translation>
    </message>
    <message>
        <source>Copy visible</source>
        <translation>Копировать видимое</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Уровень</translation>
    </message>
    <message>
        <source>Settings will be applied on next application startup</source>
        <translation>Настройки будут применены при следующем запуске приложения</translation>
    </message>
</context>
</TS>
