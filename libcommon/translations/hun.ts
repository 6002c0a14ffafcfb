<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hu_HU">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>Előrehaladás</translation>
    </message>
    <message>
        <source>June</source>
        <translation>június</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Fájlnév hozzáadása</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>A kapcsolódás nem sikerült. Ellenőrizze a hálózati beállításokat, majd próbálkozzon újra.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Hétköznapok</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>Elérte a felhasználói kvótája korlátját.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Várakozik</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>Előző %1 oldal</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>Az Ön hálózati környezetében nem lehet kapcsolatot létesíteni a Quillmar NAS-sal. Győződjön meg arról, hogy a Fernlink továbbítószolgáltatás engedélyezve van a Quillmar NAS-on.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>Az ennél nagyobb fájlokról nem készül biztonsági mentés.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Erősítse meg az alábbi beállításokat.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nem</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Nyelv</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Hét</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Előkészítés</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>A fiók jelszava lejárt. Forduljon a rendszergazdához.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>A számítógép a biztonsági mentés után leáll. Folytatja?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Elérhető a Larkspan Backup új verziója. Kattintson ide a frissítéshez.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>A felhasználói fiók adatai nem érhetők el.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Válassza ki, hogyan készüljön biztonsági mentés a fájlokról.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>Naponta egyszer</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Verziók tallózása</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Érvénytelen felhasználónév vagy jelszó, vagy nincs elegendő felhasználói jogosultság.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Szüneteltetés</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Valós idejű biztonsági mentés</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Múlt hét</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Utolsó feltöltés:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>Törölt fájlok megjelenítése</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Rendszer alapértelmezése</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>Nagyobb, mint</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Az automatikus beállítás nem sikerült.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>Biztonsági mentés állapota</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Felhasználónév és jelszó ellenőrzése...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Nincs proxy</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>Fájljai biztonságban, miközben dolgozik</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>A proxykiszolgáló hitelesítést kér</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Naptár</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Helyi</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>Ez a könyvtár nem szinkronizálható, mert az egyik almappáját már egy meglévő szinkronizálási feladat használja. Válasszon másik mappát.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>Nem sikerült létrehozni a biztonsági mentési feladatot.</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation>Hitelesítési hiba. A felhasználói fiókját letiltották.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Frissítés</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>A célhelyet egy másik biztonsági mentési feladat már használja. Válasszon másik elérési utat, vagy módosítsa a számítógép nevét.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Csatlakozás a Quillmar NAS-hoz</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>Ez a mappa érvénytelen. Válasszon másik mappát a szinkronizáláshoz.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 elem</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>A kiszolgáló nem kompatibilis. Hangolja össze a Larkspan Backup és a Larkspan Server verzióját.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>szerda</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Letöltés</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Folytatás mégis</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Nem sikerült frissíteni a Larkspan adatbázisát. A szinkronizálás folytatásához indítsa újra vagy telepítse újra a Larkspan Backup programot.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>Csatlakozzon a NAS-hoz, és kezdje meg azonnal az adatai biztonsági mentését.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>A rendszer proxybeállításainak használata</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>Ponttal kezdődő nevű fájlok</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>A 0 azt jelenti: nincs korlát</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Minden nap</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Múlt hónap</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Fiók</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>Ideiglenes fájlok</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Mégse</translation>
    </message>
    <message>
        <source>August</source>
        <translation>augusztus</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Szeretne átváltani a Fernlink szolgáltatásra? Így adatai úton is védve vannak, amíg online van.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Pillanatkép készítése…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Hiba</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Kilépés</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Dátumtartomány</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Főablak</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Mappák</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Igen</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>Ez a megosztott mappa már szinkronizálva van a számítógépével.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Felhasználónév</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>SSL-titkosítás engedélyezése az adatátvitelhez</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Nap</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>A helyben törölt fájlok megtartása a kiszolgálón</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Távoli</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Verziókezelő</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Adja meg, mikor fusson a biztonsági mentés.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Alkalmaz</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>Egyszeri jelszó szükséges. Jelentkezzen be a BHM-be, és állítsa be az egyszeri jelszavát.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Kulcsszó</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Most nem</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Kizárt elérési utak</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>Nincs olvasási és írási jogosultsága a következő mappákhoz:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>Nem sikerült frissíteni a biztonsági mentési tervet.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Mentések száma</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Frissítés</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>A felhasználói fiókját letiltották, vagy nincs elegendő jogosultsága.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Hónap</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Egyenlő</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>A Larkspan Backup használatra kész.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>Nem sikerült biztonsági mentést készíteni a következő elérési utakról:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>Az SSL-tanúsítvány megváltozott. Lehet, hogy a Brackenhold tanúsítványát lecserélték, vagy valaki megpróbálja lehallgatni a kapcsolatot.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Kész</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>k</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Adatbázishiba történt. Próbálkozzon újra.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Kapcsolat</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>cs</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Sikertelen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Beállítások</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>Nem megbízható SSL-tanúsítvány</translation>
    </message>
    <message>
        <source>January</source>
        <translation>január</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>sze</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>kedd</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>%1 mentése folyamatban</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Beállítások alkalmazása...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Forrásmappák kiválasztása</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Új mappa hozzáadása</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>alkalom</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Legutóbbi tevékenységek</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>A megosztott mappa elérte a kvóta korlátját.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>A kapcsolati adatok helytelenek. Ellenőrizze az IP-címet, a felhasználónevet és a jelszót. Ha másik kiszolgálóhoz csatlakozik, vagy újratelepítette a Larkspan Servert, bontsa a társítást, és hozzon létre új feladatot.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Frissítse a Larkspan Backup programot.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Lehetőségek</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>Nincs adat</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>A felhasználói fiókja nem rendelkezik szinkronizálási jogosultsággal.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>december</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Tovább</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>A mentendő mappák kiválasztása</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>Első futás ideje</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Hitelesítési hiba</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>A fiók nem rendelkezik jogosultsággal.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fájl</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>Társítás bontása...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>szombat</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Szüneteltetve</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>A kiszolgáló szinkronizálási mappája újra engedélyezve lett. Távolítsa el ezt a feladatot, és hozzon létre újat.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Frissítse a Larkspan Server csomagot.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Érvénytelen portszám.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Az automatikus beállítás kulcsa be van állítva</translation>
    </message>
    <message>
        <source>May</source>
        <translation>május</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>Nincs írási jogosultsága ehhez a mappához. Válasszon másik mappát.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Típus</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Ez a mappa nem létezik.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>Legnagyobb fájlméret</translation>
    </message>
    <message>
        <source>March</source>
        <translation>március</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>A NAS-on 2 GB-nál kevesebb tárhely áll a Larkspan Server rendelkezésére. Töröljön fájlokat a NAS-ról, és indítsa újra a Larkspan szolgáltatásokat.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>Nem sikerült menteni a következőt: %1 – nincs elegendő jogosultság vagy lemezterület.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>Az SSL-tanúsítvány megváltozott.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Kiszolgáló</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Tartománynév vagy Fernlink-azonosító</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Névjegy</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>péntek</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>Elfogyott a hely</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Testreszabás</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>A mentés elkészült.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>február</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Utolsó mentés:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Feltöltés...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>Biztonsági mentési terv</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>p</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Kezdete</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>Mentési mód</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Betöltés...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Mentse a számítógép mappáit a NAS-ra úgy, hogy minden verzió megmaradjon.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>szo</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>A szinkronizálási mappa nincs csatlakoztatva.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>Ehhez a megosztott mappához csak olvasási hozzáférése van. A Larkspan Server legújabb fájljait megkapja, de az Ön által végzett módosítások nem töltődnek fel.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Mentési napok</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Befejezve</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Törölt fájlok elrejtése</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>Elindítja most a biztonsági mentést?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>A társítás bontása alaphelyzetbe állítja az összes biztonsági mentési beállítást. Biztosan folytatja?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>hétfő</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Biztonsági mentési szabályok</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>Az egyszeri jelszó helytelen.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>Következő %1 oldal</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>A biztonsági mentés célhelye csak olvasható.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>Kézi proxybeállítások</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Ütemezett mentés</translation>
    </message>
    <message>
        <source>September</source>
        <translation>szeptember</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>Hiba történt (hibakód: %1). Forduljon a Quillmar online ügyfélszolgálatához.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Következő mentés:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Válasszon legalább egy napot.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>h</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Dátum és idő</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>A kiszolgálón ki van kapcsolva a felhasználói saját mappák szolgáltatása</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>Rendellenes állapot</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Nem sikerült csatlakozni a Fernlink-kiszolgálóhoz. Ellenőrizze a hálózati beállításokat.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Keresés</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Érvénytelen Fernlink-azonosító, vagy a Larkspan nincs engedélyezve a Fernlink-beállításokban.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>Kézi mentés</translation>
    </message>
    <message>
        <source>April</source>
        <translation>április</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Verzió</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>Az automatikus beállítás befejezése...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Mappa</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>A fiók eltér a meglévő feladatok fiókjától.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>A mentés megszakítva</translation>
    </message>
    <message>
        <source>November</source>
        <translation>november</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Elérési út</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Mentés folyamatban...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Kapcsolat tesztelése...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>A számítógép kikapcsolt állapota alatt elmaradt mentés futtatása.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>Nincs biztonsági mentésre használható megosztott mappa.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>A kiválasztott mappákról biztonsági mentés készül a NAS-ra.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Futtatás ennyi időnként:</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Szűrő</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Jelszó</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Az inicializálás nem sikerült.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Súgó</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Társítás bontása</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Tegnap</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Fekete-fehér ikon használata az értesítési területen</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 A Larkspan Backup fejlesztői. Minden jog fenntartva.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Számítógépnév</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Csatlakozás</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>A Larkspan Backup inicializálása...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Folytatás</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>Leállítja a biztonsági mentést?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Letöltés folyamatban</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Folytatás</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Vége</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>A felhasználónév nem lehet üres.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Név</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Méret</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>A(z) %1 frissítése nem sikerült (hibakód: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Adja meg az egyszeri jelszót</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>Nem sikerült betölteni az adatokat. Próbálkozzon újra.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Perc</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Mentés most</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>óra</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Az új nyelvi beállítás érvénybe lépéséhez indítsa újra a(z) %1 programot.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Hétvége</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Első oldal</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Speciális</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>Ismeretlen probléma történt. Indítsa újra a Larkspan Backup programot.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Leállítás a mentés után</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>A Larkspan Backup indítása bejelentkezéskor</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Információ</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Indítás most</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>Elérte a próbálkozások maximális számát.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>A proxykiszolgáló IP-címe és portja nem lehet üres.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>Az ezeknek a szabályoknak megfelelő fájlokról nem készül biztonsági mentés.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Ma</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>SSL-figyelmeztetés</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Kiválasztás</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>A jelenlegi IP-címéről a hozzáférés le van tiltva.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Vissza</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Visszaállítás alaphelyzetbe</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Mentés egy csak olvasható mappából</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>A Brackenhold SSL-tanúsítványa nem megbízható. Lehet, hogy önaláírt tanúsítványról van szó, vagy valaki megpróbálja lehallgatni a kapcsolatot.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Állapot</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>A kiszolgáló megosztott mappája nincs csatlakoztatva</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Bármely</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>%1 fájl feldolgozása...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Visszaállítás</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Keresés folyamatban...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>csütörtök</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>vasárnap</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>Elmaradt mentések futtatása</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>A helyi mappa hiányzik.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Quillmar NAS keresése a helyi hálózaton (LAN).</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>Fájl elérési útja</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>A leállításhoz rendszergazdai jogosultság szükséges.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Óra</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Előző hónap</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Cím</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>Elérte a felhasználói kvóta korlátját.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Összegzés</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Adatok mentése ide:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Művelet</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>Egyszeri jelszó szükséges.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Zárolva</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>A távoli mappa le van tiltva, vagy nem létezik</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Hitelesítési hiba. A távoli mappák listája nem érhető el.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>július</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Kisebb, mint</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Kattintson duplán a szerkesztéshez</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Frissítés folyamatban...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>A kiszolgáló nem egyezik. Javítsa ki a kiszolgáló címét, vagy bontsa a társítást, és hozzon létre új kapcsolatot.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>október</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Következő hónap</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Most</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>A Larkspan Backup névjegye</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>A fiók nem rendelkezik írási jogosultsággal.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Karbantartás</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>v</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Utolsó oldal</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>Mentés kész</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Mentési mód kiválasztása</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Asztali értesítés megjelenítése minden mentés végén</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Csak olvasható</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>Párbeszédpanel</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>A biztonsági mentés célhelye</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Válassza ki a biztonsági mentés forrását:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Még nincs kiválasztva</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 módosítás</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Létrehozás dátuma</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Módosítás dátuma</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>A folytatás előtt ellenőrizze, hogy a Larkspan Server telepítve van-e a Quillmar NAS Parcel Hall alkalmazásából.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 elem</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>%1 fájl visszaállítva</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>%1 fájl visszaállítva</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>%1 helyi fájl megtartva ütközési másolatként</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>%1 helyi fájl megtartva ütközési másolatként</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Mappa megnyitása</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>Nincs jogosultsága írni ebbe a mappába.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 fájl már naprakész</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 fájl már naprakész</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>A(z) %1 címen található kiszolgáló nem olyan Quillmar NAS, amelyen Larkspan Server fut. Ellenőrizze a címet és a portot.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Kiállítva a következő részére: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>SHA-256 ujjlenyomat: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Mielőtt folytatná, vesse össze az ujjlenyomatot a NAS-on megjelenítettel.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>Ezen a számítógépen törölt fájlok</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
