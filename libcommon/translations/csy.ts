<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>Průběh</translation>
    </message>
    <message>
        <source>June</source>
        <translation>červen</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Přidat název souboru</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>Připojení se nezdařilo. Zkontrolujte nastavení sítě a zkuste to znovu.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Pracovní dny</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>Dosáhli jste limitu své uživatelské kvóty.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Čeká</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>Předchozí stránky (%1)</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>Ve vašem síťovém prostředí nelze navázat připojení k zařízení Quillmar NAS. Ověřte, že je na zařízení Quillmar NAS zapnutá přenosová služba Fernlink.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>Soubory větší než tato velikost se nezálohují.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Potvrďte prosím níže uvedená nastavení.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Ne</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Jazyk</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Týden</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Příprava</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>Platnost hesla tohoto účtu vypršela. Obraťte se na správce systému.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>Po zálohování se počítač vypne. Chcete pokračovat?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Je k dispozici nová verze aplikace Larkspan Backup. Klikněte sem a aktualizujte ji.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>Informace o uživatelském účtu nejsou k dispozici.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Zvolte, jak se mají vaše soubory zálohovat.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>Jednou denně</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Procházet verze</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Neplatné uživatelské jméno nebo heslo, případně nedostatečná uživatelská oprávnění.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pozastavit</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Zálohování v reálném čase</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Minulý týden</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Naposledy nahráno:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>Zobrazit odstraněné soubory</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Výchozí nastavení systému</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>Větší než</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Automatické nastavení se nezdařilo.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>Stav zálohování</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Ověřování uživatelského jména a hesla...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Bez proxy serveru</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>Soubory zálohované při práci</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>Proxy server vyžaduje ověření</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Kalendář</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Místní</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>Tento adresář nelze synchronizovat, protože jedna z jeho podsložek se již používá v existující úloze synchronizace. Vyberte jinou složku.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>Úlohu zálohování se nepodařilo vytvořit.</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy server</translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation>Chyba ověření. Váš uživatelský účet byl zakázán.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Upgradovat</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>Cíl již používá jiná úloha zálohování. Zvolte jinou cestu nebo změňte název počítače.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Připojte své zařízení Quillmar NAS</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>Tato složka je neplatná. Zvolte jinou složku k synchronizaci.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>Položky: %1</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>Server není kompatibilní. Sjednoťte verze aplikací Larkspan Backup a Larkspan Server.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>středa</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Stáhnout</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Přesto pokračovat</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Databázi Larkspan se nepodařilo aktualizovat. Chcete-li obnovit synchronizaci, restartujte nebo znovu nainstalujte aplikaci Larkspan Backup.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>Připojte se ke svému zařízení NAS a hned začněte zálohovat svá data.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Použít systémové nastavení proxy serveru</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>Soubory, jejichž název začíná tečkou</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 znamená bez omezení</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Každý den</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Minulý měsíc</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Účet</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>Dočasné soubory</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Zrušit</translation>
    </message>
    <message>
        <source>August</source>
        <translation>srpen</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Chcete přejít na Fernlink? Vaše data budou chráněna i na cestách, pokud budete online.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Pořizování snímku…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Chyba</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Ukončit</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Rozsah dat</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Hlavní okno</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Složky</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ano</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>Tato sdílená složka se již synchronizuje s vaším počítačem.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Uživatelské jméno</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>Zapnout šifrování přenosu dat pomocí SSL</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Den</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>Ponechat soubory na serveru, když jsou místně odstraněny</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Vzdálené</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Průzkumník verzí</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Nastavte, kdy se má zálohování spouštět.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Použít</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>Je vyžadováno jednorázové heslo. Přihlaste se do BHM a nastavte si jednorázové heslo.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Klíčové slovo</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Teď ne</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Vyloučené cesty</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>K následujícím složkám nemáte oprávnění ke čtení a zápisu:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>Plán zálohování se nepodařilo aktualizovat.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Počet záloh</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualizovat</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>Váš uživatelský účet byl zakázán nebo nemá dostatečná oprávnění.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Měsíc</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Rovno</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Aplikace Larkspan Backup je připravena.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>Následující cesty se nepodařilo zálohovat:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>Certifikát SSL se změnil. Může to znamenat, že certifikát serveru Brackenhold byl vyměněn, nebo se někdo pokouší vaše připojení odposlouchávat.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Hotovo</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>út</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Došlo k chybě databáze. Zkuste to prosím znovu.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Připojení</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>čt</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Nezdařilo se</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Nastavení</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>Nedůvěryhodný certifikát SSL</translation>
    </message>
    <message>
        <source>January</source>
        <translation>leden</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>st</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>úterý</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>Zálohování: %1</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Použití nastavení...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Vybrat zdrojové složky</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Přidat novou složku</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>krát</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Nedávné aktivity</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>Byl dosažen limit kvóty sdílené složky.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>Údaje o připojení jsou nesprávné. Zkontrolujte IP adresu, uživatelské jméno a heslo. Pokud se připojujete k jinému serveru nebo jste znovu nainstalovali Larkspan Server, odpojte počítač a vytvořte novou úlohu.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Upgradujte aplikaci Larkspan Backup.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Možnosti</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>Žádná data</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>Váš uživatelský účet nemá oprávnění k synchronizaci.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>prosinec</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Další</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>Vyberte složky k zálohování</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>První spuštění v</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Chyba ověření</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>Účet nemá oprávnění.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Soubor</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>Odpojování...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>sobota</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Pozastaveno</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>Složka synchronizace na serveru byla znovu zapnuta. Odeberte tuto úlohu a vytvořte novou.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Upgradujte svůj balíček Larkspan Server.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Neplatné číslo portu.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Klíč automatického nastavení je nakonfigurován</translation>
    </message>
    <message>
        <source>May</source>
        <translation>květen</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>K této složce nemáte oprávnění k zápisu. Vyberte jinou složku.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Tato složka neexistuje.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>Maximální velikost souboru</translation>
    </message>
    <message>
        <source>March</source>
        <translation>březen</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>Pro Larkspan Server je na zařízení NAS k dispozici méně než 2 GB úložiště. Odeberte soubory ze zařízení NAS a restartujte služby Larkspan.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>%1 se nepodařilo zálohovat kvůli nedostatečným oprávněním nebo nedostatku místa na disku.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>Certifikát SSL se změnil.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Název domény nebo ID Fernlink</translation>
    </message>
    <message>
        <source>About</source>
        <translation>O aplikaci</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>pátek</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>Nedostatek místa</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Vlastní</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>Zálohování dokončeno.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>únor</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Poslední záloha:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Nahrávání...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>Plán zálohování</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>pá</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Od</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>Režim zálohování</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Načítání...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Zálohujte složky tohoto počítače na své zařízení NAS a uchovávejte každou verzi.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>so</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>Složka synchronizace není připojena.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>K této sdílené složce máte přístup jen pro čtení. To znamená, že budete dostávat nejnovější soubory z Larkspan Server, ale vaše změny se nenahrají.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Dny zálohování</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Dokončeno</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Skrýt odstraněné soubory</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>Spustit zálohování hned teď?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>Odpojením obnovíte výchozí stav všech nastavení zálohování. Opravdu chcete pokračovat?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>pondělí</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Pravidla zálohování</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>Jednorázové heslo je nesprávné.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>Další stránky (%1)</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>Cíl zálohy je jen pro čtení.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>Ruční nastavení proxy serveru</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Plánované zálohování</translation>
    </message>
    <message>
        <source>September</source>
        <translation>září</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>Došlo k chybě (kód chyby: %1). Obraťte se na online podporu společnosti Quillmar.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Další záloha:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Vyberte alespoň jeden den.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>po</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Datum a čas</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>Služba domovských složek uživatelů je na serveru vypnutá</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>Neobvyklý stav</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>K serveru Fernlink se nepodařilo připojit. Zkontrolujte nastavení sítě.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Hledat</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Neplatné ID Fernlink nebo aplikace Larkspan není v nastavení Fernlink zapnutá.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>Ruční zálohování</translation>
    </message>
    <message>
        <source>April</source>
        <translation>duben</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Verze</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>Dokončování automatického nastavení...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Složka</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>Účet se liší od účtu existujících úloh.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Zálohování zrušeno</translation>
    </message>
    <message>
        <source>November</source>
        <translation>listopad</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Cesta</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Zálohování...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Testování připojení...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>Spustit zálohování, které se neprovedlo, když byl počítač vypnutý.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>Pro zálohování není k dispozici žádná sdílená složka.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>Vybrané složky se zálohují na vaše zařízení NAS.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Spouštět každých</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtr</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Heslo</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Inicializace se nezdařila.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Nápověda</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Odpojit</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Včera</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Použít černobílou ikonu v oznamovací oblasti</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 Vývojáři aplikace Larkspan Backup. Všechna práva vyhrazena.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Název počítače</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Připojování</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Inicializace aplikace Larkspan Backup...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Pokračovat</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>Zastavit zálohování?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Stahování</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Pokračovat</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Do</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>Uživatelské jméno nesmí být prázdné.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Název</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Velikost</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>Upgrade %1 se nezdařil (kód chyby: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Zadejte jednorázové heslo</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>Informace se nepodařilo načíst. Zkuste to prosím znovu.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minuta</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Zálohovat nyní</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>hod.</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Nové nastavení jazyka se použije po restartování aplikace %1.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Víkend</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>První stránka</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Upřesnit</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>Došlo k neznámému problému. Restartujte aplikaci Larkspan Backup.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Po zálohování vypnout počítač</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>Spustit Larkspan Backup při přihlášení</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informace</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Začít</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>Byl dosažen maximální počet pokusů.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>IP adresa a port proxy serveru nesmí být prázdné.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>Soubory odpovídající těmto pravidlům se nezálohují.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Dnes</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>Upozornění SSL</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Vybrat</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>Přístup z vaší aktuální IP adresy je odepřen.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zpět</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Obnovit výchozí</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Zálohovat ze složky, kterou můžete jen číst</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>Certifikát SSL serveru Brackenhold není důvěryhodný. Může jít o certifikát podepsaný sám sebou, nebo se někdo pokouší vaše připojení odposlouchávat.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Stav</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>Sdílená složka na serveru není připojena</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Libovolný</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>Zpracování souborů: %1...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Obnovit</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Hledání...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>čtvrtek</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>neděle</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>Spouštět zmeškaná zálohování</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>Místní složka chybí.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Vyhledat zařízení Quillmar NAS v místní síti (LAN).</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>Cesta k souboru</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>K vypnutí počítače jsou potřeba oprávnění správce.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Hodina</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Předchozí měsíc</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresa</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>Byl dosažen limit uživatelské kvóty.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Souhrn</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Zálohovat data do:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Operace</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>Je vyžadováno jednorázové heslo.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Uzamčeno</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>Vzdálená složka je zakázaná nebo neexistuje</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Chyba ověření. Seznam vzdálených složek nebyl přístupný.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>červenec</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Menší než</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Poklikáním upravíte</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Aktualizace...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>Server nesouhlasí. Opravte adresu serveru, nebo se odpojte a vytvořte nové připojení.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>říjen</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Další měsíc</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Nyní</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>O aplikaci Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>Účet nemá oprávnění k zápisu.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Vyčistit</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>ne</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Poslední stránka</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>Zálohování provedeno</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Zvolte režim zálohování</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Po skončení zálohování zobrazit oznámení na ploše</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Jen pro čtení</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>Dialogové okno</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Cíl zálohy</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Vyberte zdroj zálohy:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Zatím nevybráno</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>Změny: %1</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Datum vytvoření</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Datum změny</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>Než budete pokračovat, ověřte, že máte na svém Quillmar NAS v Parcel Hall nainstalovaný Larkspan Server.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>Položky: %1</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>Obnovené soubory: %1</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>Obnovené soubory: %1</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>Místní soubory ponechané jako kopie při konfliktu: %1</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>Místní soubory ponechané jako kopie při konfliktu: %1</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Otevřít složku</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>Do této složky nemáte oprávnění zapisovat.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>Soubory, které již jsou aktuální: %1</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>Soubory, které již jsou aktuální: %1</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>Server na adrese %1 není Quillmar NAS s Larkspan Server. Zkontrolujte adresu a port.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Vystaveno pro: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>Otisk SHA-256: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Než budete pokračovat, porovnejte otisk s tím, který zobrazuje váš NAS.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>Soubory odstraněné v tomto počítači</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
