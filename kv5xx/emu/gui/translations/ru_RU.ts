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
<context>
    <name>SettingsTabArea</name>
    <message>
        <source>State</source>
        <translation>Состояние</translation>
    </message>
    <message>
        <source>Network settings</source>
        <translation>Сетевые настройки</translation>
    </message>
    <message>
        <source>Audio settings</source>
        <translation>Настройки аудио</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
</context>
<context>
    <name>StateSettingsArea</name>
    <message>
        <source>Device type</source>
        <translation>Тип устройства</translation>
    </message>
    <message>
        <source>Audio devices</source>
        <translation>Аудио устройства</translation>
    </message>
    <message>
        <source>Record: </source>
        <translation>Запись: </translation>
    </message>
    <message>
        <source>Playback: </source>
        <translation>Воспроизведение: </translation>
    </message>
    <message>
        <source>RTP state</source>
        <translation>Состояние RTP </translation>
    </message>
    <message>
        <source>Connected: </source>
        <translation>Подключено:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation> Успешно</translation>
    </message>
    <message>
        <source>Not</source>
        <translation> Неуспешно</translation>
    </message>
    <message>
        <source>Input stream: </source>
        <translation>Входной поток: </translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>ID устройства</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Имя устройства</translation>
    </message>
    <message>
        <source>Abonent ID</source>
        <translation>ID абонента</translation>
    </message>
    <message>
        <source>Abonent name</source>
        <translation>Имя абонента</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Color theme</source>
        <translation>Цветовая схема</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Светлая</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Темная</translation>
    </message>
    <message>
        <source>System</source>
        <translation>Системная</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>Show GPI/GPO</source>
        <translation>Показывать GPI/GPO</translation>
    </message>
    <message>
        <source>Build version</source>
        <translation>Версия сборки</translation>
    </message>
    <message>
        <source>Third-party licenses</source>
        <translation>Сторонние лицензии</translation>
    </message>
    <message>
        <source>Change password</source>
        <translation>Изменить пароль</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Please, restart the application to apply settings</source>
        <translation>Перезапустите приложение, чтобы применить настройки.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>License: </source>
        <translation>Лицензия: </translation>
    </message>
    <message>
        <source> &lt;hide&gt;</source>
        <translation>&lt;скрыть&gt;</translation>
    </message>
    <message>
        <source> &lt;show&gt;</source>
        <translation>&lt;показать&gt;</translation>
    </message>
    <message>
        <source>Download source</source>
        <translation>Скачать исходный код</translation>
    </message>
</context>
<context>
    <name>NetworkSettingsArea</name>
    <message>
        <source>Server A IP (Main)</source>
        <translation>IP сервер А (главный)</translation>
    </message>
    <message>
        <source>Server A IP (Reserve)</source>
        <translation>IP сервер А (резервный)</translation>
    </message>
    <message>
        <source>Server A port</source>
        <translation>Порт сервера А</translation>
    </message>
    <message>
        <source>Server B IP (Main)</source>
        <translation>IP сервер B (главный)</translation>
    </message>
    <message>
        <source>Server B IP (Reserve)</source>
        <translation>IP сервер B (резервный)</translation>
    </message>
    <message>
        <source>Server B port</source>
        <translation>Порт сервера B</translation>
    </message>
    <message>
        <source>Device A IP (Main)</source>
        <translation>IP устройства (главный)</translation>
    </message>
    <message>
        <source>Device A IP (Reserve)</source>
        <translation>IP устройства (резервный)</translation>
    </message>
    <message>
        <source>Device RTP port</source>
        <translation>RTP порт устройства</translation>
    </message>
    <message>
        <source>Auto self IP</source>
        <translation>Автоопределение IP</translation>
    </message>
    <message>
        <source>Media stream protocol</source>
        <translation>Протокол медиа потока</translation>
    </message>
    <message>
        <source>UDP port</source>
        <translation>Порт UDP</translation>
    </message>
</context>
<context>
    <name>AudioSettingsArea</name>
    <message>
        <source>Capture device</source>
        <translation>Устройство записи</translation>
    </message>
    <message>
        <source>Playback device</source>
        <translation>Устройство воспроизведения</translation>
    </message>
    <message>
        <source>Record queue size (ms)</source>
        <translation>Размер очереди записи (мс)</translation>
    </message>
    <message>
        <source>Playback queue size (ms)</source>
        <translation>Размер очереди воспроизведения (мс)</translation>
    </message>
    <message>
        <source>Enable local echo cancellation</source>
        <translation>Включить локальное эхоподавление</translation>
    </message>
    <message>
        <source>Enable local gain control</source>
        <translation>Включить локальную регулировку усиления</translation>
    </message>
    <message>
        <source>Enable local transient suppression</source>
        <translation>Включить локальный подавитель импульсных помех</translation>
    </message>
    <message>
        <source>Enable local noise suppression</source>
        <translation>Включить локальное шумоподавление</translation>
    </message>
    <message>
        <source>Local noise suppression level</source>
        <translation>Локальный уровень шумоподавления</translation>
    </message>
</context>
</TS>
