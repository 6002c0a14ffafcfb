<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>Postęp</translation>
    </message>
    <message>
        <source>June</source>
        <translation>Czerwiec</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Dodaj nazwę pliku</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>Nie udało się połączyć. Sprawdź ustawienia sieci i spróbuj ponownie.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Dni robocze</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>Osiągnięto limit Twojego przydziału miejsca.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Oczekiwanie</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>Poprzednie strony (%1)</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>W Twoim środowisku sieciowym nie można nawiązać połączenia z serwerem Quillmar NAS. Upewnij się, że na serwerze Quillmar NAS włączono usługę przekazywania Fernlink.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>Pliki większe niż ten rozmiar nie są kopiowane.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Potwierdź poniższe ustawienia.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Język</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Tydzień</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Przygotowywanie</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>Hasło tego konta wygasło. Skontaktuj się z administratorem systemu.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>Po utworzeniu kopii komputer zostanie wyłączony. Kontynuować?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Jest dostępna nowa wersja programu Larkspan Backup. Kliknij tutaj, aby zaktualizować.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>Informacje o koncie użytkownika są niedostępne.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Wybierz sposób tworzenia kopii plików.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>Raz dziennie</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Przeglądaj wersje</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Nieprawidłowa nazwa użytkownika lub hasło albo niewystarczające uprawnienia użytkownika.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Wstrzymaj</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Kopia w czasie rzeczywistym</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Ostatni tydzień</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Ostatnio przesłano:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>Pokaż usunięte pliki</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Domyślny systemu</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>Większy niż</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Automatyczna konfiguracja nie powiodła się.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>Stan kopii zapasowej</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Sprawdzanie nazwy użytkownika i hasła...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Bez serwera proxy</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>Twoje pliki zawsze bezpieczne</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>Serwer proxy wymaga uwierzytelniania</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Kalendarz</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Lokalnie</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>Nie można synchronizować tego katalogu, ponieważ jeden z jego podfolderów jest używany w istniejącym zadaniu synchronizacji. Wybierz inny folder.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>Nie udało się utworzyć zadania kopii zapasowej.</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Serwer proxy</translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation>Błąd uwierzytelniania. Twoje konto użytkownika zostało wyłączone.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Uaktualnij</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>Miejsce docelowe jest używane przez inne zadanie kopii zapasowej. Wybierz inną ścieżkę lub zmień nazwę komputera.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Połącz z serwerem Quillmar NAS</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>Ten folder jest nieprawidłowy. Wybierz inny folder do synchronizacji.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>Elementy: %1</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>Niezgodność z serwerem. Dopasuj do siebie wersje programów Larkspan Backup i Larkspan Server.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Środa</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Pobierz</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Kontynuuj mimo to</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Nie udało się zaktualizować bazy danych Larkspan. Uruchom ponownie lub zainstaluj ponownie program Larkspan Backup, aby wznowić synchronizację.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>Połącz się z serwerem NAS i od razu zacznij tworzyć kopię zapasową danych.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Użyj systemowych ustawień serwera proxy</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>Pliki, których nazwy zaczynają się od kropki</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 oznacza brak limitu</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Codziennie</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Ostatni miesiąc</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>Pliki tymczasowe</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
    <message>
        <source>August</source>
        <translation>Sierpień</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Czy chcesz przełączyć się na Fernlink? Nawet w podróży Twoje dane będą chronione, dopóki masz połączenie z internetem.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Tworzenie migawki…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Błąd</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Zakończ</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Zakres dat</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Okno główne</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Foldery</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Tak</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>Ten folder udostępniony jest już synchronizowany z Twoim komputerem.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nazwa użytkownika</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>Włącz szyfrowanie przesyłanych danych SSL</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Dzień</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>Zachowuj pliki na serwerze po ich usunięciu lokalnie</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Zdalnie</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Eksplorator wersji</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Ustaw, kiedy ma być tworzona kopia.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Zastosuj</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>Wymagane jest hasło jednorazowe. Zaloguj się do BHM, aby skonfigurować hasło jednorazowe.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Słowo kluczowe</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Nie teraz</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Wykluczone ścieżki</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>Nie masz uprawnień do odczytu i zapisu w następujących folderach:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>Nie udało się zaktualizować planu kopii zapasowej.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Liczba kopii</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Odśwież</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>Twoje konto użytkownika zostało wyłączone lub ma niewystarczające uprawnienia.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Miesiąc</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Równy</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Program Larkspan Backup jest gotowy.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>Nie udało się utworzyć kopii następujących ścieżek:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>Certyfikat SSL został zmieniony. Może to oznaczać, że zmieniono certyfikat serwera Brackenhold lub ktoś próbuje przechwycić Twoje połączenie.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Gotowe</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Wt</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Wystąpił błąd bazy danych. Spróbuj ponownie.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Połączenie</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Czw</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Niepowodzenie</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ustawienia</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>Niezaufany certyfikat SSL</translation>
    </message>
    <message>
        <source>January</source>
        <translation>Styczeń</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Śr</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Wtorek</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>Kopiowanie: %1</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Stosowanie ustawień...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Wybierz foldery źródłowe</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Dodaj nowy folder</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>raz(y)</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Ostatnie działania</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>Osiągnięto limit przydziału folderu udostępnionego.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>Dane połączenia są nieprawidłowe. Sprawdź adres IP, nazwę użytkownika i hasło. Jeśli łączysz się z innym serwerem lub ponownie zainstalowano Larkspan Server, odłącz komputer i utwórz nowe zadanie.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Uaktualnij program Larkspan Backup.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Opcje</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>Brak danych</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>Twoje konto użytkownika nie ma uprawnień do synchronizacji.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>Grudzień</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Dalej</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>Wybierz foldery do kopii zapasowej</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>Pierwsze uruchomienie o</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Błąd uwierzytelniania</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>Konto nie ma uprawnień.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Plik</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>Odłączanie...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Sobota</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Wstrzymano</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>Folder synchronizacji na serwerze został ponownie włączony. Usuń to zadanie i utwórz nowe.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Uaktualnij pakiet Larkspan Server.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Nieprawidłowy numer portu.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Skonfigurowano klucz automatycznej konfiguracji</translation>
    </message>
    <message>
        <source>May</source>
        <translation>Maj</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>Nie masz uprawnień do zapisu w tym folderze. Wybierz inny folder.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Ten folder nie istnieje.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>Maksymalny rozmiar pliku</translation>
    </message>
    <message>
        <source>March</source>
        <translation>Marzec</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>Na serwerze NAS pozostało mniej niż 2 GB miejsca dla Larkspan Server. Usuń pliki z serwera NAS i uruchom ponownie usługi Larkspan.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>Nie udało się skopiować %1 z powodu niewystarczających uprawnień lub braku miejsca na dysku.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>Certyfikat SSL został zmieniony.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Serwer</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Nazwa domeny lub identyfikator Fernlink</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Informacje</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Piątek</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>Brak miejsca</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Dostosuj</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>Kopia ukończona.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>Luty</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Ostatnia kopia:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Przesyłanie...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>Plan kopii zapasowej</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Pt</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Od</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>Tryb kopii</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Ładowanie...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Twórz kopie folderów tego komputera na serwerze NAS, zachowując każdą wersję.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sob</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>Folder synchronizacji nie jest zamontowany.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>Masz dostęp do tego folderu udostępnionego tylko do odczytu. Oznacza to, że będziesz otrzymywać najnowsze pliki z Larkspan Server, ale Twoje zmiany nie zostaną przesłane.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Dni kopii</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Ukończono</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Ukryj usunięte pliki</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>Rozpocząć tworzenie kopii teraz?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>Odłączenie spowoduje zresetowanie wszystkich ustawień kopii zapasowej. Czy na pewno chcesz kontynuować?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Poniedziałek</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Reguły kopii zapasowej</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>Nieprawidłowe hasło jednorazowe.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>Następne strony (%1)</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>Miejsce docelowe kopii jest tylko do odczytu.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>Ręczne ustawienia serwera proxy</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Zaplanowana kopia</translation>
    </message>
    <message>
        <source>September</source>
        <translation>Wrzesień</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>Wystąpił błąd (kod błędu: %1). Skontaktuj się z pomocą techniczną online firmy Quillmar.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Następna kopia:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Wybierz co najmniej jeden dzień.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Pon</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Data i godzina</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>Usługa folderów domowych użytkowników na serwerze jest wyłączona</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>Nieprawidłowy stan</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Nie udało się połączyć z serwerem Fernlink. Sprawdź ustawienia sieci.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Szukaj</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Nieprawidłowy identyfikator Fernlink lub Larkspan nie jest włączony w ustawieniach Fernlink.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>Kopia ręczna</translation>
    </message>
    <message>
        <source>April</source>
        <translation>Kwiecień</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Wersja</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>Kończenie automatycznej konfiguracji...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>To konto różni się od konta istniejących zadań.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Anulowano kopię</translation>
    </message>
    <message>
        <source>November</source>
        <translation>Listopad</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Ścieżka</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Tworzenie kopii...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Testowanie połączenia...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>Utwórz kopię, która została pominięta, gdy komputer był wyłączony.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>Brak folderu udostępnionego dostępnego do kopii zapasowej.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>Kopie wybranych folderów są zapisywane na serwerze NAS.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Uruchamiaj co</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtr</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Hasło</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Inicjowanie nie powiodło się.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Pomoc</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Odłącz</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Wczoraj</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Użyj czarno-białej ikony w obszarze powiadomień</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 Twórcy programu Larkspan Backup. Wszelkie prawa zastrzeżone.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Nazwa komputera</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Łączenie</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Inicjowanie programu Larkspan Backup...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Wznów</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>Zatrzymać tworzenie kopii?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Pobieranie</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Kontynuuj</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Do</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>Nazwa użytkownika nie może być pusta.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nazwa</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Rozmiar</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>Uaktualnienie %1 nie powiodło się (kod błędu: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Wprowadź hasło jednorazowe</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>Nie udało się załadować informacji. Spróbuj ponownie.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minuta</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Utwórz kopię teraz</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>godz.</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Uruchom ponownie %1, aby zastosować nowe ustawienia języka.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Weekend</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Pierwsza strona</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Zaawansowane</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>Wystąpił nieznany problem. Uruchom ponownie program Larkspan Backup.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Wyłącz komputer po utworzeniu kopii</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>Uruchamiaj program Larkspan Backup po zalogowaniu</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informacja</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Rozpocznij</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>Osiągnięto maksymalną liczbę prób.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>Adres IP i port serwera proxy nie mogą być puste.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>Pliki pasujące do tych reguł nie są kopiowane.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Dzisiaj</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>Ostrzeżenie SSL</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Wybierz</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>Dostęp z Twojego bieżącego adresu IP jest zabroniony.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Wstecz</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Resetuj</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Twórz kopię z folderu tylko do odczytu</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>Certyfikat SSL serwera Brackenhold nie jest zaufany. Może to być certyfikat z podpisem własnym lub ktoś próbuje przechwycić Twoje połączenie.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Stan</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>Folder udostępniony na serwerze nie jest zamontowany</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Dowolny</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>Przetwarzanie plików: %1...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Przywróć</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Wyszukiwanie...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Czwartek</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Niedziela</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>Wykonuj pominięte kopie</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>Brak folderu lokalnego.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Wyszukaj serwer Quillmar NAS w sieci lokalnej (LAN).</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>Ścieżka pliku</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>Wyłączenie komputera wymaga uprawnień administratora.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Godzina</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Poprzedni miesiąc</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adres</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>Osiągnięto limit przydziału użytkownika.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Podsumowanie</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Kopiuj dane do:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Operacja</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>Wymagane jest hasło jednorazowe.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Zablokowany</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>Folder zdalny jest wyłączony lub nie istnieje</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Błąd uwierzytelniania. Nie można uzyskać dostępu do listy folderów zdalnych.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>Lipiec</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Mniejszy niż</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Kliknij dwukrotnie, aby edytować</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Aktualizowanie...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>Niezgodny serwer. Popraw adres serwera lub odłącz komputer i utwórz nowe połączenie.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>Październik</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Następny miesiąc</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Teraz</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>Informacje o programie Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>Konto nie ma uprawnień do zapisu.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Wyczyść</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>Niedz</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Ostatnia strona</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>Kopia utworzona</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Wybierz tryb kopii</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Pokazuj powiadomienie na pulpicie po zakończeniu kopii</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Tylko do odczytu</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>Okno dialogowe</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Miejsce docelowe kopii</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Wybierz źródło kopii:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Jeszcze nie wybrano</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>Zmiany: %1</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Data utworzenia</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Data modyfikacji</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>Zanim przejdziesz dalej, upewnij się, że na Twoim serwerze Quillmar NAS zainstalowano Larkspan Server z Parcel Hall.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>Elementy: %1</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>Przywrócone pliki: %1</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>Przywrócone pliki: %1</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>Pliki lokalne zachowane jako kopie konfliktowe: %1</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>Pliki lokalne zachowane jako kopie konfliktowe: %1</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Otwórz folder</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>Brak uprawnień do zapisu w tym folderze.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>Pliki już aktualne: %1</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>Pliki już aktualne: %1</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>Serwer pod adresem %1 nie jest serwerem Quillmar NAS z Larkspan Server. Sprawdź adres i port.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Wystawiony dla: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>Odcisk palca SHA-256: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Zanim przejdziesz dalej, porównaj odcisk palca z tym, który pokazuje Twój NAS.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>Pliki usunięte na tym komputerze</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
