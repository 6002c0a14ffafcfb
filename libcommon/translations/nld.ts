<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>Voortgang</translation>
    </message>
    <message>
        <source>June</source>
        <translation>juni</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Bestandsnaam toevoegen</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>Verbinding mislukt. Controleer je netwerkinstellingen en probeer het opnieuw.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Werkdagen</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>Je hebt de limiet van je gebruikersquotum bereikt.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wachten</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>Vorige %1 pagina&apos;s</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>In je netwerkomgeving kan geen verbinding met je Quillmar NAS worden gemaakt. Controleer of de Fernlink-relayservice op je Quillmar NAS is ingeschakeld.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>Bestanden die groter zijn, worden niet geback-upt.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Bevestig de onderstaande instellingen.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nee</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Taal</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Week</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Voorbereiden</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>Het wachtwoord van dit account is verlopen. Neem contact op met de systeembeheerder.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>De computer wordt na de back-up afgesloten. Doorgaan?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Er is een nieuwe versie van Larkspan Backup beschikbaar. Klik hier om bij te werken.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>De gegevens van het gebruikersaccount zijn niet beschikbaar.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Kies hoe je bestanden worden geback-upt.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>Eenmaal per dag</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Versies bekijken</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Ongeldige gebruikersnaam of ongeldig wachtwoord, of onvoldoende gebruikersrechten.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Onderbreken</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Realtime back-up</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Vorige week</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Laatst geüpload:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>Verwijderde bestanden weergeven</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Systeemstandaard</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>Groter dan</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Automatisch instellen is mislukt.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>Back-upstatus</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Gebruikersnaam en wachtwoord controleren...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Geen proxy</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>Je bestanden geback-upt terwijl je werkt</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>Proxyserver vereist verificatie</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Kalender</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Lokaal</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>Deze map kan niet worden gesynchroniseerd, omdat een van de submappen al wordt gebruikt in een bestaande synchronisatietaak. Selecteer een andere map.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>Kan de back-uptaak niet maken.</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Poort</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation>Verificatiefout. Je gebruikersaccount is uitgeschakeld.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Upgraden</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>Het doel wordt al gebruikt door een andere back-uptaak. Kies een ander pad of wijzig de naam van je computer.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Verbinding maken met je Quillmar NAS</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>Deze map is ongeldig. Kies een andere map om te synchroniseren.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 items</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>Server niet compatibel. Gebruik versies van Larkspan Backup en Larkspan Server die bij elkaar passen.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>woensdag</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Downloaden</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Toch doorgaan</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Kan de Larkspan-database niet bijwerken. Start Larkspan Backup opnieuw of installeer het opnieuw om de synchronisatie te hervatten.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>Maak verbinding met je NAS en begin meteen met de back-up van je gegevens.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Proxyinstellingen van het systeem gebruiken</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>Bestanden waarvan de naam met een punt begint</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 betekent geen limiet</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Elke dag</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Vorige maand</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>Tijdelijke bestanden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>August</source>
        <translation>augustus</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Wil je overschakelen op Fernlink? Ook onderweg blijven je gegevens beschermd, zolang je online bent.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Momentopname maken…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fout</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Afsluiten</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Datumbereik</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Hoofdvenster</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Mappen</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>Deze gedeelde map wordt al met je computer gesynchroniseerd.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Gebruikersnaam</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>SSL-versleuteling van de gegevensoverdracht inschakelen</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Dag</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>Bestanden op de server behouden als ze lokaal worden verwijderd</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Extern</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Versieverkenner</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Stel in wanneer de back-up wordt uitgevoerd.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Toepassen</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>Eenmalig wachtwoord vereist. Meld je aan bij BHM om je eenmalige wachtwoord in te stellen.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Trefwoord</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Niet nu</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Uitgesloten paden</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>Je hebt geen lees- en schrijfrechten voor de volgende mappen:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>Kan het back-upschema niet bijwerken.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Aantal back-ups</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Vernieuwen</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>Je gebruikersaccount is uitgeschakeld of heeft onvoldoende rechten.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Maand</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Gelijk aan</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup is klaar voor gebruik.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>Kan geen back-up maken van de volgende paden:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>Het SSL-certificaat is gewijzigd. Mogelijk is het certificaat van de Brackenhold vervangen, of probeert iemand je verbinding te onderscheppen.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Gereed</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>di</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Er is een databasefout opgetreden. Probeer het opnieuw.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbinding</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>do</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Mislukt</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Instellingen</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>Niet-vertrouwd SSL-certificaat</translation>
    </message>
    <message>
        <source>January</source>
        <translation>januari</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>wo</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>dinsdag</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>Back-up van %1 maken</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Instellingen toepassen...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Bronmappen kiezen</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Nieuwe map toevoegen</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>keer</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Recente activiteiten</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>Quotumlimiet van de gedeelde map bereikt.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>De verbindingsgegevens zijn onjuist. Controleer het IP-adres, de gebruikersnaam en het wachtwoord. Maak je verbinding met een andere server of heb je Larkspan Server opnieuw geïnstalleerd, ontkoppel dan de computer en maak een nieuwe taak.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Upgrade Larkspan Backup.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Opties</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>Geen gegevens</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>Je gebruikersaccount heeft geen synchronisatierechten.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>december</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Volgende</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>Kies de mappen voor de back-up</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>Eerste uitvoering om</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Verificatiefout</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>Het account heeft geen rechten.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Bestand</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>Ontkoppelen...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>zaterdag</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Onderbroken</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>De synchronisatiemap op de server is opnieuw ingeschakeld. Verwijder deze taak en maak een nieuwe.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Upgrade je Larkspan Server-pakket.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Ongeldig poortnummer.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Sleutel voor automatisch instellen is ingesteld</translation>
    </message>
    <message>
        <source>May</source>
        <translation>mei</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>Je hebt geen schrijfrechten voor deze map. Selecteer een andere map.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Deze map bestaat niet.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>Maximale bestandsgrootte</translation>
    </message>
    <message>
        <source>March</source>
        <translation>maart</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>Er is minder dan 2 GB opslagruimte beschikbaar voor Larkspan Server op de NAS. Verwijder bestanden van je NAS en start de Larkspan-services opnieuw.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>Kan geen back-up maken van %1 wegens onvoldoende rechten of schijfruimte.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>Het SSL-certificaat is gewijzigd.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Domeinnaam of Fernlink-ID</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>vrijdag</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>Geen ruimte meer</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Aanpassen</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>Back-up voltooid.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>februari</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Laatste back-up:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Uploaden...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>Back-upschema</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>vr</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Van</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>Back-upmodus</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Laden...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Maak een back-up van de mappen van deze computer op je NAS, met behoud van elke versie.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>za</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>De synchronisatiemap is niet gekoppeld.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>Je hebt alleen leestoegang tot deze gedeelde map. Je ontvangt dus de nieuwste bestanden van Larkspan Server, maar je eigen wijzigingen worden niet geüpload.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Back-updagen</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Voltooid</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Verwijderde bestanden verbergen</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>Nu een back-up starten?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>Door te ontkoppelen worden al je back-upinstellingen opnieuw ingesteld. Weet je zeker dat je wilt doorgaan?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>maandag</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Back-upregels</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>Eenmalig wachtwoord onjuist.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>Volgende %1 pagina&apos;s</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>De back-upbestemming is alleen-lezen.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>Handmatige proxyinstellingen</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Geplande back-up</translation>
    </message>
    <message>
        <source>September</source>
        <translation>september</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>Er is een fout opgetreden (foutcode: %1). Neem contact op met de online ondersteuning van Quillmar.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Volgende back-up:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Kies ten minste één dag.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>ma</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Datum en tijd</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>De service voor thuismappen van gebruikers is uitgeschakeld op de server</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>Afwijkende status</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Kan geen verbinding maken met de Fernlink-server. Controleer je netwerkinstellingen.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Zoeken</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Ongeldige Fernlink-ID, of Larkspan is niet ingeschakeld in de Fernlink-instellingen.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>Handmatige back-up</translation>
    </message>
    <message>
        <source>April</source>
        <translation>april</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versie</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>Automatisch instellen voltooien...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>Het account verschilt van dat van de bestaande taken.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Back-up geannuleerd</translation>
    </message>
    <message>
        <source>November</source>
        <translation>november</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Pad</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Back-up maken...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Verbinding testen...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>Een back-up uitvoeren die is gemist terwijl de computer uit stond.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>Geen gedeelde map beschikbaar voor back-up.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>Van de mappen die je kiest, wordt een back-up op je NAS gemaakt.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Uitvoeren elke</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Wachtwoord</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Initialisatie mislukt.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Ontkoppelen</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Gisteren</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Een zwart-wit pictogram in het systeemvak gebruiken</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 De ontwikkelaars van Larkspan Backup. Alle rechten voorbehouden.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Computernaam</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Larkspan Backup wordt geïnitialiseerd...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Hervatten</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>De back-up stoppen?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Downloaden</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Doorgaan</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Tot</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>De gebruikersnaam mag niet leeg zijn.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Naam</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Grootte</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>Upgrade van %1 mislukt (foutcode: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Voer je eenmalige wachtwoord in</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>Kan de gegevens niet laden. Probeer het opnieuw.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minuut</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Nu back-up maken</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>uur</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Start %1 opnieuw om de nieuwe taalinstelling toe te passen.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Weekend</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Eerste pagina</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Geavanceerd</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>Er is een onbekend probleem opgetreden. Start Larkspan Backup opnieuw.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Afsluiten na de back-up</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>Larkspan Backup starten wanneer ik me aanmeld</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informatie</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Nu starten</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>Maximaal aantal pogingen bereikt.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>Het IP-adres en de poort van de proxyserver mogen niet leeg zijn.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>Bestanden die aan deze regels voldoen, worden niet geback-upt.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Vandaag</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>SSL-waarschuwing</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Selecteren</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>Toegang vanaf je huidige IP-adres wordt geweigerd.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Vorige</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Opnieuw instellen</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Back-up maken van een map die je alleen kunt lezen</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>Het SSL-certificaat van de Brackenhold wordt niet vertrouwd. Mogelijk is het zelfondertekend, of probeert iemand je verbinding te onderscheppen.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>De gedeelde map van de server is niet gekoppeld</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>%1 bestand(en) verwerken...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Herstellen</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Zoeken...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>donderdag</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>zondag</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>Gemiste back-ups uitvoeren</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>Lokale map ontbreekt.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Zoeken naar Quillmar NAS in het lokale netwerk (LAN).</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>Bestandspad</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>Voor afsluiten zijn beheerdersrechten nodig.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Uur</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Vorige maand</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adres</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>Limiet van het gebruikersquotum bereikt.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Overzicht</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Back-up van gegevens maken naar:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Bewerking</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>Eenmalig wachtwoord vereist.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Vergrendeld</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>De externe map is uitgeschakeld of bestaat niet</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Verificatiefout. Kan de lijst met externe mappen niet openen.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>juli</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Kleiner dan</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Dubbelklik om te bewerken</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Bijwerken...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>Server komt niet overeen. Corrigeer het serveradres, of ontkoppel en maak een nieuwe verbinding.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>oktober</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Volgende maand</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Nu</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>Over Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>Het account heeft geen schrijfrechten.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Opschonen</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>zo</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Laatste pagina</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>Back-up gemaakt</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Kies een back-upmodus</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Een bureaubladmelding weergeven aan het einde van elke back-up</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Alleen-lezen</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>Dialoogvenster</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Bestemming van de back-up</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Selecteer de back-upbron:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Nog niet geselecteerd</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 wijzigingen</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Aanmaakdatum</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Wijzigingsdatum</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>Controleer voordat je verdergaat of je Larkspan Server via Parcel Hall op je Quillmar NAS hebt geïnstalleerd.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 item</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>%1 bestanden hersteld</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>%1 bestand hersteld</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>%1 lokale bestanden bewaard als conflictkopie</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>%1 lokaal bestand bewaard als conflictkopie</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Map openen</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>Je hebt geen toestemming om in deze map te schrijven.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 bestanden al bijgewerkt</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 bestand al bijgewerkt</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>De server op %1 is geen Quillmar NAS met Larkspan Server. Controleer het adres en de poort.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Uitgegeven aan: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>SHA-256-vingerafdruk: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Vergelijk de vingerafdruk met de vingerafdruk die je NAS toont voordat je verdergaat.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>Bestanden die op deze computer zijn verwijderd</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
