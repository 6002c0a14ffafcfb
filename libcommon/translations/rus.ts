<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>Ход выполнения</translation>
    </message>
    <message>
        <source>June</source>
        <translation>Июнь</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Добавить имя файла</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>Не удалось подключиться. Проверьте параметры сети и повторите попытку.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Будние дни</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>Достигнут предел вашей квоты пользователя.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Ожидание</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>Предыдущие страницы (%1)</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>В вашей сетевой среде невозможно установить подключение к Quillmar NAS. Убедитесь, что на Quillmar NAS включена служба ретрансляции Fernlink.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>Файлы большего размера не копируются.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Проверьте указанные ниже параметры.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Неделя</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Подготовка</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>Срок действия пароля этой учетной записи истек. Обратитесь к системному администратору.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>После резервного копирования компьютер будет выключен. Продолжить?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Доступна новая версия Larkspan Backup. Щелкните здесь, чтобы обновить.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>Сведения об учетной записи пользователя недоступны.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Выберите, как будут копироваться ваши файлы.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>Раз в день</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Просмотр версий</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Неверное имя пользователя или пароль либо недостаточно прав пользователя.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Копирование в реальном времени</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Прошлая неделя</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Последняя отправка:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>Показать удаленные файлы</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Как в системе</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>Больше</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Не удалось выполнить автоматическую настройку.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>Состояние резервного копирования</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Проверка имени пользователя и пароля...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Без прокси</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>Ваши файлы всегда под защитой</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>Прокси-сервер требует проверки подлинности</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Календарь</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Локально</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>Этот каталог нельзя синхронизировать, так как одна из его вложенных папок уже используется в существующей задаче синхронизации. Выберите другую папку.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>Не удалось создать задачу резервного копирования.</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Порт</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Прокси</translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation>Ошибка проверки подлинности. Ваша учетная запись отключена.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>Это место назначения уже используется другой задачей резервного копирования. Выберите другой путь или измените имя компьютера.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Подключение к Quillmar NAS</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>Эта папка недопустима. Выберите для синхронизации другую папку.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>Элементов: %1</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>Сервер несовместим. Приведите версии Larkspan Backup и Larkspan Server в соответствие.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Среда</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Скачать</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Все равно продолжить</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Не удалось обновить базу данных Larkspan. Перезапустите или переустановите Larkspan Backup, чтобы возобновить синхронизацию.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>Подключитесь к NAS и сразу начните резервное копирование данных.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Использовать параметры прокси системы</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>Файлы, имена которых начинаются с точки</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 — без ограничений</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Каждый день</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Прошлый месяц</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Учетная запись</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>Временные файлы</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>August</source>
        <translation>Август</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Перейти на Fernlink? Даже в поездках ваши данные будут защищены, пока вы в сети.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Создание снимка…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Диапазон дат</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Главное окно</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Папки</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>Эта общая папка уже синхронизируется с вашим компьютером.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Имя пользователя</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>Включить шифрование передаваемых данных SSL</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>День</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>Сохранять файлы на сервере при их локальном удалении</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>На NAS</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Обозреватель версий</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Укажите, когда выполнять резервное копирование.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>Требуется одноразовый пароль. Войдите в BHM, чтобы настроить одноразовый пароль.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Ключевое слово</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Не сейчас</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Исключенные пути</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>У вас нет прав на чтение и запись для следующих папок:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>Не удалось обновить план резервного копирования.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Число копирований</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>Ваша учетная запись отключена или у нее недостаточно прав.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Месяц</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Равно</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup готов к работе.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>Не удалось создать резервную копию следующих путей:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>SSL-сертификат изменился. Возможно, сертификат Brackenhold был заменен или кто-то пытается перехватить ваше подключение.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Вт</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Ошибка базы данных. Повторите попытку.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Чт</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Сбой</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>Ненадежный SSL-сертификат</translation>
    </message>
    <message>
        <source>January</source>
        <translation>Январь</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Ср</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Вторник</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>Копирование: %1</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Применение параметров...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Выбрать исходные папки</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Добавить новую папку</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>раз(а)</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Последние действия</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>Достигнут предел квоты общей папки.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>Неверные сведения о подключении. Проверьте IP-адрес, имя пользователя и пароль. Если вы подключаетесь к другому серверу или переустановили Larkspan Server, отвяжите компьютер и создайте новую задачу.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Обновите Larkspan Backup.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>Нет данных</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>У вашей учетной записи нет прав на синхронизацию.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>Декабрь</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Далее</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>Выберите папки для резервного копирования</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>Первый запуск в</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Ошибка проверки подлинности</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>У учетной записи нет прав.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>Отвязка...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Суббота</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Приостановлено</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>Папка синхронизации на сервере была снова включена. Удалите эту задачу и создайте новую.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Обновите пакет Larkspan Server.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Недопустимый номер порта.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Ключ автоматической настройки задан</translation>
    </message>
    <message>
        <source>May</source>
        <translation>Май</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>У вас нет права на запись в эту папку. Выберите другую папку.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Тип</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Эта папка не существует.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>Максимальный размер файла</translation>
    </message>
    <message>
        <source>March</source>
        <translation>Март</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>На NAS для Larkspan Server осталось меньше 2 ГБ. Удалите файлы на NAS и перезапустите службы Larkspan.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>Не удалось скопировать %1: недостаточно прав или места на диске.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>SSL-сертификат изменился.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Сервер</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Доменное имя или Fernlink ID</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Пятница</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>Недостаточно места</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Настроить</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>Копирование завершено.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>Февраль</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Последняя копия:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Отправка...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>План резервного копирования</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Пт</translation>
    </message>
    <message>
        <source>From</source>
        <translation>С</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>Режим копирования</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Загрузка...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Копируйте папки этого компьютера на NAS с сохранением всех версий.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Сб</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>Папка синхронизации не подключена.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>У вас есть доступ к этой общей папке только для чтения. Вы будете получать последние файлы с Larkspan Server, но ваши изменения отправляться не будут.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Дни копирования</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Завершено</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Скрыть удаленные файлы</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>Начать резервное копирование сейчас?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>При отвязке все параметры резервного копирования будут сброшены. Продолжить?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Понедельник</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Правила копирования</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>Неверный одноразовый пароль.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>Следующие страницы (%1)</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>Место назначения копии доступно только для чтения.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>Настроить прокси вручную</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Копирование по расписанию</translation>
    </message>
    <message>
        <source>September</source>
        <translation>Сентябрь</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>Произошла ошибка (код ошибки: %1). Обратитесь в службу онлайн-поддержки Quillmar.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Следующая копия:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Выберите хотя бы один день.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Пн</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Дата и время</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>Служба домашних папок пользователей на сервере отключена</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>Неисправное состояние</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Не удалось подключиться к серверу Fernlink. Проверьте параметры сети.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Недопустимый Fernlink ID, или Larkspan не включен в параметрах Fernlink.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>Копирование вручную</translation>
    </message>
    <message>
        <source>April</source>
        <translation>Апрель</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Версия</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>Завершение автоматической настройки...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Папка</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>Эта учетная запись отличается от учетной записи существующих задач.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Копирование отменено</translation>
    </message>
    <message>
        <source>November</source>
        <translation>Ноябрь</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Путь</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Копирование...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Проверка подключения...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>Выполнить копирование, пропущенное, пока компьютер был выключен.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>Нет общих папок, доступных для резервного копирования.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>Выбранные папки будут копироваться на NAS.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Запускать каждые</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Фильтр</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Ошибка инициализации.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Отвязать</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Вчера</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Черно-белый значок в области уведомлений</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>© Разработчики Larkspan Backup, %1. Все права защищены.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Имя компьютера</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Инициализация Larkspan Backup...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Возобновить</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>Остановить резервное копирование?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Скачивание</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Продолжить</translation>
    </message>
    <message>
        <source>To</source>
        <translation>По</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>Имя пользователя не может быть пустым.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>Не удалось обновить %1 (код ошибки: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Введите одноразовый пароль</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>Не удалось загрузить сведения. Повторите попытку.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Минута</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Копировать сейчас</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>ч</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Перезапустите %1, чтобы применить новый язык.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Выходные</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Первая страница</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Дополнительно</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>Возникла неизвестная проблема. Перезапустите Larkspan Backup.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Выключить компьютер после копирования</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>Запускать Larkspan Backup при входе в систему</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Сведения</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Начать</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>Достигнуто максимальное число попыток.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>IP-адрес и порт прокси-сервера не могут быть пустыми.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>Файлы, соответствующие этим правилам, не копируются.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Сегодня</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>Предупреждение SSL</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Выбрать</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>Доступ с вашего текущего IP-адреса запрещен.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Копировать из папки, доступной только для чтения</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>SSL-сертификат Brackenhold не является доверенным. Возможно, это самозаверяющий сертификат или кто-то пытается перехватить ваше подключение.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Состояние</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>Общая папка на сервере не подключена</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Любой</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>Обработка файлов: %1...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Восстановить</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Поиск...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Четверг</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Воскресенье</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>Выполнять пропущенные копирования</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>Локальная папка отсутствует.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Найти Quillmar NAS в локальной сети (LAN).</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>Путь к файлу</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>Для выключения нужны права администратора.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Час</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Предыдущий месяц</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>Достигнут предел квоты пользователя.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Сводка</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Куда копировать данные:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Действие</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>Требуется одноразовый пароль.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Заблокирован</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>Удаленная папка отключена или не существует</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Ошибка проверки подлинности. Не удалось получить список удаленных папок.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>Июль</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Меньше</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Дважды щелкните, чтобы изменить</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Обновление...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>Сервер не совпадает. Исправьте адрес сервера или отвяжите компьютер и создайте новое подключение.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>Октябрь</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Следующий месяц</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Сейчас</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>О программе Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>У учетной записи нет прав на запись.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>Вс</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Последняя страница</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>Копирование выполнено</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Выберите режим копирования</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Показывать уведомление на рабочем столе по окончании копирования</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Только чтение</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>Диалоговое окно</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Место назначения копии</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Выберите источник копирования:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Ничего не выбрано</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>Изменений: %1</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Дата создания</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Дата изменения</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>Прежде чем продолжить, убедитесь, что на вашем Quillmar NAS установлен Larkspan Server из Parcel Hall.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>Элементов: %1</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>Восстановлено файлов: %1</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>Восстановлено файлов: %1</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>Локальных файлов сохранено как копии при конфликте: %1</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>Локальных файлов сохранено как копии при конфликте: %1</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Открыть папку</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>Нет разрешения на запись в эту папку.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>Файлов уже в актуальном состоянии: %1</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>Файлов уже в актуальном состоянии: %1</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>Сервер по адресу %1 не является Quillmar NAS с Larkspan Server. Проверьте адрес и порт.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Кому выдан: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>Отпечаток SHA-256: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Прежде чем продолжить, сравните отпечаток с тем, который показывает ваш NAS.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>Файлы, удаленные на этом компьютере</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>МБ</translation>
    </message>
</context>
</TS>
