<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>VastrelCommon::Ui::EnumConvert</name>
    <message>
        <source>Not configured</source>
        <translation>Не настроен</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Не подключен</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Подключен</translation>
    </message>
    <message>
        <source>Roaming</source>
        <translation>Роуминг</translation>
    </message>
    <message>
        <source>Direct</source>
        <translation>Прямой</translation>
    </message>
    <message>
        <source>Abonent</source>
        <translation>Абонент</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Группа</translation>
    </message>
    <message>
        <source>Regular</source>
        <translation>Обычная</translation>
    </message>
    <message>
        <source>Enforced</source>
        <translation>Принудительная</translation>
    </message>
    <message>
        <source>PreAssigned</source>
        <translation>Предназначенная</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Не определено</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Выкл</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>Слушать</translation>
    </message>
    <message>
        <source>Speak</source>
        <translation>Говорить</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Диалог</translation>
    </message>
    <message>
        <source>Tap</source>
        <translation>Подслушка</translation>
    </message>
    <message>
        <source>Talk</source>
        <translation>Разговор</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <comment>Not connected</comment>
        <translation>Не подключен</translation>
    </message>
    <message>
        <source>With control</source>
        <translation>С управлением</translation>
    </message>
    <message>
        <source>Without control</source>
        <translation>Без управления</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Любой</translation>
    </message>
    <message>
        <source>Dialog (T)</source>
        <translation>Диалог (П)</translation>
    </message>
    <message>
        <source>Dialog (MT)</source>
        <translation>Диалог (ОП)</translation>
    </message>
    <message>
        <source>Dialog (M)</source>
        <translation>Диалог (О)</translation>
    </message>
    <message>
        <source>Listen (M)</source>
        <translation>Слушать (О)</translation>
    </message>
    <message>
        <source>Speak (M)</source>
        <translation>Говорить (О)</translation>
    </message>
    <message>
        <source>Dialog (TH)</source>
        <translation>Диалог (ТГ)</translation>
    </message>
    <message>
        <source>Tap (M)</source>
        <translation>Подслушка (О)</translation>
    </message>
    <message>
        <source>Listen (F)</source>
        <translation>Слушать (Ф)</translation>
    </message>
    <message>
        <source>Tap (F)</source>
        <translation>Подслушка (Ф)</translation>
    </message>
    <message>
        <source>Speak (F)</source>
        <translation>Говорить (Ф)</translation>
    </message>
    <message>
        <source>Dialog (F)</source>
        <translation>Диалог (Ф)</translation>
    </message>
    <message>
        <source>Dialog (I)</source>
        <translation>Диалог (Н)</translation>
    </message>
    <message>
        <source>Dialog (IT)</source>
        <translation>Диалог (НП)</translation>
    </message>
    <message>
        <source>with Tap</source>
        <translation>с подслушкой</translation>
    </message>
    <message>
        <source>Mutable</source>
        <translation>отключаемый</translation>
    </message>
    <message>
        <source>Mutable with Tap</source>
        <translation>отключаемый с подслушкой</translation>
    </message>
    <message>
        <source>Forced</source>
        <translation>фиксированный</translation>
    </message>
    <message>
        <source>Telephone Hybrid</source>
        <translation>Телефонный гибрид</translation>
    </message>
    <message>
        <source>Participant</source>
        <translation>Участник</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>Ведущий</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Программа</translation>
    </message>
    <message>
        <source>Replication Master</source>
        <translation>Ведущий репликации</translation>
    </message>
    <message>
        <source>Assistant</source>
        <translation>Ассистент</translation>
    </message>
    <message>
        <source>Reporter</source>
        <translation>Репортёр</translation>
    </message>
    <message>
        <source>InGroupSource</source>
        <translation>InGroupSource</translation>
    </message>
    <message>
        <source>InGroupDestination</source>
        <translation>InGroupDestination</translation>
    </message>
    <message>
        <source>InGroupExternal</source>
        <translation>InGroupExternal</translation>
    </message>
    <message>
        <source>InGroupOut</source>
        <translation>InGroupOut</translation>
    </message>
    <message>
        <source>InGroupMaster</source>
        <translation>InGroupMaster</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>Микрофон</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Устройство</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Отключен</translation>
    </message>
    <message>
        <source>Off-Speak</source>
        <translation>Выкл-Говорить</translation>
    </message>
    <message>
        <source>Off-Dialog</source>
        <translation>Выкл-Диалог</translation>
    </message>
    <message>
        <source>Listen-Speak</source>
        <translation>Слушать-Говорить</translation>
    </message>
    <message>
        <source>Listen-Dialog</source>
        <translation>Слушать-Диалог</translation>
    </message>
    <message>
        <source>Tap-Speak</source>
        <translation>Подслушка-Говорить</translation>
    </message>
    <message>
        <source>Tap-Dialog</source>
        <translation>Подслушка-Диалог</translation>
    </message>
    <message>
        <source>Permanent</source>
        <translation>Постоянный</translation>
    </message>
    <message>
        <source>Temporary</source>
        <translation>Временный</translation>
    </message>
    <message>
        <source>Invisible</source>
        <translation>Невидимый</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>Click</source>
        <translation>Нажатие</translation>
    </message>
    <message>
        <source>Hold</source>
        <translation>Удержание</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>Classic</translation>
    </message>
    <message>
        <source>Cycle</source>
        <translation>Цикл</translation>
    </message>
    <message>
        <source>Partner Connection</source>
        <translation>Партнёрское соединение</translation>
    </message>
    <message>
        <source>Admin</source>
        <translation>Матрица</translation>
    </message>
    <message>
        <source>Intercom</source>
        <translation>Интерком</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>KV-514</source>
        <translation>KV-514</translation>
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
        <source>Registration error</source>
        <translation>Ошибка регистрации</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>В сети</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Соединение</translation>
    </message>
    <message>
        <source>Conversation</source>
        <translation>Разговор</translation>
    </message>
    <message>
        <source>Inactive</source>
        <translation>Неактивен</translation>
    </message>
    <message>
        <source>Standby</source>
        <translation>Резерв</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Активен</translation>
    </message>
    <message>
        <source>ConnectSent</source>
        <translation>ConnectSent</translation>
    </message>
    <message>
        <source>WaitConnect</source>
        <translation>WaitConnect</translation>
    </message>
    <message>
        <source>Join</source>
        <translation>Join</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>Reject</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Router</source>
        <translation>Router</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>Mono In/Out</source>
        <translation>Mono In/Out</translation>
    </message>
    <message>
        <source>Mono In</source>
        <translation>Mono In</translation>
    </message>
    <message>
        <source>Mono Out</source>
        <translation>Mono Out</translation>
    </message>
    <message>
        <source>Stereo In/Out</source>
        <translation>Stereo In/Out</translation>
    </message>
    <message>
        <source>Stereo In</source>
        <translation>Stereo In</translation>
    </message>
    <message>
        <source>Stereo Out</source>
        <translation>Stereo Out</translation>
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
        <source>Telephone book</source>
        <translation>Телефонная книга</translation>
    </message>
    <message>
        <source>On air</source>
        <translation>В эфир</translation>
    </message>
    <message>
        <source>Off air</source>
        <translation>Из эфира</translation>
    </message>
    <message>
        <source>Hang up</source>
        <translation>Положить трубку</translation>
    </message>
    <message>
        <source>Call any number</source>
        <translation>Вызов любого номера</translation>
    </message>
    <message>
        <source>Allowing to off partner</source>
        <translation>Разрешение отключать партнёра</translation>
    </message>
    <message>
        <source>Dial additional number</source>
        <translation>Набор добавочного номера</translation>
    </message>
    <message>
        <source>Speak control mode</source>
        <translation>Режим управления речью</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Не в сети</translation>
    </message>
    <message>
        <source>Standalone</source>
        <translation>Standalone</translation>
    </message>
    <message>
        <source>Redundancy</source>
        <translation>Redundancy</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>Оператор</translation>
    </message>
    <message>
        <source>Coordinator</source>
        <translation>Координатор</translation>
    </message>
    <message>
        <source>Administrator</source>
        <translation>Администратор</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Сдвиг</translation>
    </message>
    <message>
        <source>Combined</source>
        <translation>Комбинированный</translation>
    </message>
    <message>
        <source>None</source>
        <comment>IsolatedPageMode</comment>
        <translation>Выключен</translation>
    </message>
    <message>
        <source>Turn off conversations</source>
        <translation>Выключать разговоры</translation>
    </message>
    <message>
        <source>Profile mode</source>
        <translation>Режим профиля</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>Soxr</source>
        <translation>Soxr</translation>
    </message>
    <message>
        <source>Bypass</source>
        <translation>Bypass</translation>
    </message>
    <message>
        <source>Without fixation</source>
        <translation>Without fixation</translation>
    </message>
    <message>
        <source>Fixation OFF</source>
        <translation>Fixation OFF</translation>
    </message>
    <message>
        <source>Fixation ON</source>
        <translation>Fixation ON</translation>
    </message>
    <message>
        <source>PCM Fixed 16-bit</source>
        <translation>PCM Fixed 16-bit</translation>
    </message>
    <message>
        <source>PCM Fixed 24-bit</source>
        <translation>PCM Fixed 24-bit</translation>
    </message>
    <message>
        <source>PCM Fixed 32-bit</source>
        <translation>PCM Fixed 32-bit</translation>
    </message>
    <message>
        <source>PCM Float 32-bit</source>
        <translation>PCM Float 32-bit</translation>
    </message>
    <message>
        <source>Compressed (Opus)</source>
        <translation>Compressed (Opus)</translation>
    </message>
    <message>
        <source>Compressed (PCM)</source>
        <translation>Compressed (PCM)</translation>
    </message>
    <message>
        <source>ToAll</source>
        <translation>Всем</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Вкл</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Вручную</translation>
    </message>
    <message>
        <source>Full</source>
        <translation>Полный</translation>
    </message>
    <message>
        <source>Condition operated</source>
        <translation>Управляемый условием</translation>
    </message>
    <message>
        <source>Multiabonent</source>
        <translation>Мультиабонент</translation>
    </message>
    <message>
        <source>Autogroup</source>
        <translation>Автогруппа</translation>
    </message>
    <message>
        <source>Selector</source>
        <translation>Селектор</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Прокси</translation>
    </message>
    <message>
        <source>ByPass</source>
        <translation>ByPass</translation>
    </message>
    <message>
        <source>Lin</source>
        <translation>Lin</translation>
    </message>
    <message>
        <source>Bez2</source>
        <translation>Bez2</translation>
    </message>
    <message>
        <source>Bez3</source>
        <translation>Bez3</translation>
    </message>
    <message>
        <source>Chb44</source>
        <translation>Chb44</translation>
    </message>
    <message>
        <source>Bez3f</source>
        <translation>Bez3f</translation>
    </message>
    <message>
        <source>Bez6 (Recommended)</source>
        <translation>Bez6 (Recommended)</translation>
    </message>
    <message>
        <source>Lg6</source>
        <translation>Lg6</translation>
    </message>
    <message>
        <source>Device enabled</source>
        <translation>Устройство включено</translation>
    </message>
    <message>
        <source>Device title</source>
        <translation>Название устройства</translation>
    </message>
    <message>
        <source>Device connection state</source>
        <translation>Состояние подключения устройства</translation>
    </message>
    <message>
        <source>Device type</source>
        <translation>Тип устройства</translation>
    </message>
    <message>
        <source>Device mic gain</source>
        <translation>Усиление микрофона устройства</translation>
    </message>
    <message>
        <source>Device speaker gain</source>
        <translation>Усиление динамика устройства</translation>
    </message>
    <message>
        <source>Device headset mic gain</source>
        <translation>Усиление микрофона гарнитуры устройства</translation>
    </message>
    <message>
        <source>Device headset speaker gain</source>
        <translation>Усиление динамика гарнитуры устройства</translation>
    </message>
    <message>
        <source>GPI</source>
        <translation>GPI</translation>
    </message>
    <message>
        <source>GPO</source>
        <translation>GPO</translation>
    </message>
    <message>
        <source>Device lifetime</source>
        <translation>Время жизни устройства</translation>
    </message>
    <message>
        <source>Abonent enabled</source>
        <translation>Абонент включён</translation>
    </message>
    <message>
        <source>Renaming</source>
        <translation>Переименование</translation>
    </message>
    <message>
        <source>Abonent lifetime</source>
        <translation>Время жизни абонента</translation>
    </message>
    <message>
        <source>Connection title</source>
        <translation>Название соединения</translation>
    </message>
    <message>
        <source>Connection commutation type</source>
        <translation>Тип коммутации соединения</translation>
    </message>
    <message>
        <source>Connection block state</source>
        <translation>Состояние блокировки соединения</translation>
    </message>
    <message>
        <source>Connection activity state</source>
        <translation>Состояние активности соединения</translation>
    </message>
    <message>
        <source>Connection author</source>
        <translation>Автор соединения</translation>
    </message>
    <message>
        <source>Connection lifetime</source>
        <translation>Время жизни соединения</translation>
    </message>
    <message>
        <source>InConnection abonent connect state</source>
        <translation>Состояние абонента в соединении</translation>
    </message>
    <message>
        <source>InConnection abonent operation mode</source>
        <translation>Режим работы абонента в соединении</translation>
    </message>
    <message>
        <source>InConnection abonent role</source>
        <translation>Роль абонента в соединении</translation>
    </message>
    <message>
        <source>InConnection abonent slot</source>
        <translation>Слот абонента в соединении</translation>
    </message>
    <message>
        <source>InConnection abonent lifetime</source>
        <translation>Время жизни абонента в соединении</translation>
    </message>
    <message>
        <source>InConnection abonent partner name</source>
        <translation>Имя партнёра абонента в соединении</translation>
    </message>
    <message>
        <source>InConnection channel mic gain</source>
        <translation>Усиление микрофона канала в соединении</translation>
    </message>
    <message>
        <source>InConnection channel speaker gain</source>
        <translation>Усиление динамика канала в соединении</translation>
    </message>
    <message>
        <source>Server operation state</source>
        <translation>Рабочее состояние сервера</translation>
    </message>
    <message>
        <source>VoIP</source>
        <translation>IP-телефония</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Аудио</translation>
    </message>
    <message>
        <source>Min Delay</source>
        <translation>Мин. задержка</translation>
    </message>
    <message>
        <source>2.5</source>
        <translation>2.5</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>10</source>
        <translation>10</translation>
    </message>
    <message>
        <source>20</source>
        <translation>20</translation>
    </message>
    <message>
        <source>40</source>
        <translation>40</translation>
    </message>
    <message>
        <source>60</source>
        <translation>60</translation>
    </message>
    <message>
        <source>80</source>
        <translation>80</translation>
    </message>
    <message>
        <source>100</source>
        <translation>100</translation>
    </message>
    <message>
        <source>120</source>
        <translation>120</translation>
    </message>
    <message>
        <source>Narrow Band (4 kHz)</source>
        <translation>Узкая полоса (4 кГц)</translation>
    </message>
    <message>
        <source>Medium Band (6 kHz)</source>
        <translation>Средняя полоса (6 кГц)</translation>
    </message>
    <message>
        <source>Wide Band (8 kHz)</source>
        <translation>Широкая полоса (8 кГц)</translation>
    </message>
    <message>
        <source>Super-wide Band (12kHz)</source>
        <translation>Сверхширокая полоса (12 кГц)</translation>
    </message>
    <message>
        <source>Full Band (20kHz)</source>
        <translation>Полная полоса (20 кГц)</translation>
    </message>
    <message>
        <source>Flashing screen</source>
        <translation>Мигающий экран</translation>
    </message>
    <message>
        <source>Flashing icon</source>
        <translation>Мигающий значок</translation>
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
    <message>
        <source>NotUsed</source>
        <translation>NotUsed</translation>
    </message>
    <message>
        <source>Dirichlet</source>
        <translation>Dirichlet</translation>
    </message>
    <message>
        <source>Lanczos</source>
        <translation>Lanczos</translation>
    </message>
    <message>
        <source>Hanning</source>
        <translation>Hanning</translation>
    </message>
    <message>
        <source>Hamming</source>
        <translation>Hamming</translation>
    </message>
    <message>
        <source>Blackman</source>
        <translation>Blackman</translation>
    </message>
    <message>
        <source>Nuttall</source>
        <translation>Nuttall</translation>
    </message>
    <message>
        <source>BlackmanNuttall</source>
        <translation>BlackmanNuttall</translation>
    </message>
    <message>
        <source>BlackmanHarris</source>
        <translation>BlackmanHarris</translation>
    </message>
    <message>
        <source>FlatTop</source>
        <translation>FlatTop</translation>
    </message>
    <message>
        <source>Partner</source>
        <translation>Partner</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Conference</source>
        <translation>Конференция</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>User creation</source>
        <translation>Создание пользователя</translation>
    </message>
    <message>
        <source>User deletion</source>
        <translation>Удаление пользователя</translation>
    </message>
    <message>
        <source>User role change</source>
        <translation>Смена роли пользователя</translation>
    </message>
    <message>
        <source>User name change</source>
        <translation>Смена имени пользователя</translation>
    </message>
    <message>
        <source>User password change</source>
        <translation>Смена пароля пользователя</translation>
    </message>
    <message>
        <source>User password reset</source>
        <translation>User password reset</translation>
    </message>
    <message>
        <source>Abonent enabled DB logging</source>
        <translation>Abonent enabled DB logging</translation>
    </message>
    <message>
        <source>Login doppelganger KV5xx</source>
        <translation>Login doppelganger KV5xx</translation>
    </message>
    <message>
        <source>Not audit event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ImmediateGainUpdate</source>
        <translation>ImmediateGainUpdate</translation>
    </message>
    <message>
        <source>ZeroCrossingGainUpdate</source>
        <translation>ZeroCrossingGainUpdate</translation>
    </message>
    <message>
        <source>Logging</source>
        <translation>Logging</translation>
    </message>
    <message>
        <source>Transcoder</source>
        <translation>Transcoder</translation>
    </message>
    <message>
        <source>ShMemGateway</source>
        <translation>ShMemGateway</translation>
    </message>
    <message>
        <source>SysAudioGateway</source>
        <translation>SysAudioGateway</translation>
    </message>
    <message>
        <source>VastrelGateway</source>
        <translation>VastrelGateway</translation>
    </message>
    <message>
        <source>HttpStreamer</source>
        <translation>HttpStreamer</translation>
    </message>
    <message>
        <source>VoiceRecognition</source>
        <translation>VoiceRecognition</translation>
    </message>
    <message>
        <source>Meter</source>
        <translation>Meter</translation>
    </message>
    <message>
        <source>No level</source>
        <translation>No level</translation>
    </message>
    <message>
        <source>0 Errors only</source>
        <translation>0 Только ошибки</translation>
    </message>
    <message>
        <source>1 Objects threads</source>
        <translation>1 Объекты и потоки</translation>
    </message>
    <message>
        <source>2 Connection status</source>
        <translation>2 Состояние соединений</translation>
    </message>
    <message>
        <source>3 Statistics</source>
        <translation>3 Статистика</translation>
    </message>
    <message>
        <source>4 Process details</source>
        <translation>4 Подробности работы</translation>
    </message>
    <message>
        <source>5 Everything</source>
        <translation>5 Всё</translation>
    </message>
    <message>
        <source>Software</source>
        <translation>Software</translation>
    </message>
    <message>
        <source>OpenGL</source>
        <translation>OpenGL</translation>
    </message>
    <message>
        <source>Direct3D11</source>
        <translation>Direct3D11</translation>
    </message>
    <message>
        <source>Direct3D12</source>
        <translation>Direct3D12</translation>
    </message>
    <message>
        <source>Ordinary</source>
        <translation>Обычное</translation>
    </message>
    <message>
        <source>Modal</source>
        <translation>Модальное</translation>
    </message>
    <message>
        <source>Always on top</source>
        <translation>Поверх всех окон</translation>
    </message>
    <message>
        <source>Legacy 16-bit</source>
        <translation>Legacy 16-bit</translation>
    </message>
    <message>
        <source>Custom PCM</source>
        <translation>Custom PCM</translation>
    </message>
</context>
<context>
    <name>VastrelCommon::Ui::Validator</name>
    <message>
        <source>Default</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Пользовательский</translation>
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
<context>
    <name>VolumeLevelsControlVerticalBase</name>
    <message>
        <source>Applied</source>
        <translation>Установлено</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
</context>
</TS>
