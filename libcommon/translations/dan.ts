<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="da_DK">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>Fremskridt</translation>
    </message>
    <message>
        <source>June</source>
        <translation>juni</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Tilføj filnavn</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>Forbindelsen mislykkedes. Kontrollér dine netværksindstillinger, og prøv igen.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Hverdage</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>Din brugerkvote er opbrugt.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Venter</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>Forrige %1 sider</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>Der kan ikke oprettes forbindelse til din Quillmar NAS i dit netværksmiljø. Kontrollér, at Fernlink-relætjenesten er aktiveret på din Quillmar NAS.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>Filer, der er større end denne størrelse, sikkerhedskopieres ikke.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Bekræft indstillingerne nedenfor.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nej</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprog</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Uge</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Forbereder</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>Adgangskoden til denne konto er udløbet. Kontakt systemadministratoren.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>Computeren lukkes ned efter sikkerhedskopieringen. Vil du fortsætte?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Der er en ny version af Larkspan Backup. Klik her for at opdatere.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>Oplysningerne om brugerkontoen er ikke tilgængelige.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Vælg, hvordan dine filer sikkerhedskopieres.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>En gang om dagen</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Gennemse versioner</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Ugyldigt brugernavn eller adgangskode, eller utilstrækkelige brugerrettigheder.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Sæt på pause</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Sikkerhedskopiering i realtid</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Sidste uge</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Senest overført:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>Vis slettede filer</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Systemstandard</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>Større end</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Den automatiske konfiguration mislykkedes.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>Status for sikkerhedskopiering</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Kontrollerer brugernavn og adgangskode...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Ingen proxy</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>Dine filer sikret, mens du arbejder</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>Proxyserveren kræver godkendelse</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Kalender</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Lokalt</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>Denne mappe kan ikke synkroniseres, fordi en af dens undermapper allerede bruges i en eksisterende synkroniseringsopgave. Vælg en anden mappe.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>Sikkerhedskopieringsopgaven kunne ikke oprettes.</translation>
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
        <translation>Godkendelsesfejl. Din brugerkonto er deaktiveret.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Opgrader</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>Destinationen bruges allerede af en anden sikkerhedskopieringsopgave. Vælg en anden sti, eller skift navnet på din computer.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Opret forbindelse til din Quillmar NAS</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>Denne mappe er ugyldig. Vælg en anden mappe at synkronisere.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 elementer</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>Serveren er ikke kompatibel. Brug versioner af Larkspan Backup og Larkspan Server, der passer sammen.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>onsdag</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Hent</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Fortsæt alligevel</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Larkspan-databasen kunne ikke opdateres. Genstart eller geninstaller Larkspan Backup for at genoptage synkroniseringen.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>Opret forbindelse til din NAS, og sikkerhedskopier dine data med det samme.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Brug systemets proxyindstillinger</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>Filer, hvis navn begynder med et punktum</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 betyder ingen grænse</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Hver dag</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Sidste måned</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>Midlertidige filer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuller</translation>
    </message>
    <message>
        <source>August</source>
        <translation>august</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Vil du skifte til Fernlink? Så er dine data beskyttet, også når du er på farten, så længe du er online.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Opretter øjebliksbillede…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fejl</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Afslut</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Datointerval</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Hovedvindue</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Mapper</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>Denne delte mappe synkroniseres allerede med din computer.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Brugernavn</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>Aktivér SSL-kryptering af dataoverførslen</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Dag</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>Behold filer på serveren, når de slettes lokalt</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Eksternt</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Versionsoversigt</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Angiv, hvornår sikkerhedskopieringen skal køre.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anvend</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>Der kræves en engangsadgangskode. Log på BHM for at konfigurere din engangsadgangskode.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Nøgleord</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Ikke nu</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Udeladte stier</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>Du har ikke læse- og skriverettigheder til følgende mapper:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>Planen for sikkerhedskopiering kunne ikke opdateres.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Antal sikkerhedskopier</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Opdater</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>Din brugerkonto er deaktiveret eller har utilstrækkelige rettigheder.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Måned</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Lig med</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup er klar.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>Følgende stier kunne ikke sikkerhedskopieres:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>SSL-certifikatet er ændret. Det kan betyde, at Brackenholds certifikat er blevet udskiftet, eller at nogen forsøger at opsnappe din forbindelse.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Udført</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>tir</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Der opstod en databasefejl. Prøv igen.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Forbindelse</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>tor</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Mislykkedes</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Indstillinger</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>SSL-certifikat, der ikke er tillid til</translation>
    </message>
    <message>
        <source>January</source>
        <translation>januar</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>ons</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>tirsdag</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>Sikkerhedskopierer %1</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Anvender indstillinger...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Vælg kildemapper</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Tilføj ny mappe</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>gang(e)</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Seneste aktiviteter</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>Kvoten for den delte mappe er opbrugt.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>Forbindelsesoplysningerne er forkerte. Kontrollér IP-adressen, brugernavnet og adgangskoden. Hvis du opretter forbindelse til en anden server eller har geninstalleret Larkspan Server, skal du fjerne tilknytningen og oprette en ny opgave.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Opgrader Larkspan Backup.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Valgmuligheder</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>Ingen data</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>Din brugerkonto har ikke rettigheder til synkronisering.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>december</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Næste</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>Vælg de mapper, der skal sikkerhedskopieres</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>Første kørsel kl.</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Godkendelsesfejl</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>Kontoen har ikke rettigheder.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fil</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>Fjerner tilknytning...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>lørdag</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>På pause</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>Synkroniseringsmappen på serveren er aktiveret igen. Fjern denne opgave, og opret en ny.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Opgrader din Larkspan Server-pakke.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Ugyldigt portnummer.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Nøgle til automatisk konfiguration er angivet</translation>
    </message>
    <message>
        <source>May</source>
        <translation>maj</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>Du har ikke skriverettigheder til denne mappe. Vælg en anden mappe.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Denne mappe findes ikke.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>Maksimal filstørrelse</translation>
    </message>
    <message>
        <source>March</source>
        <translation>marts</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>Der er mindre end 2 GB ledig plads til Larkspan Server på NAS&apos;en. Fjern filer fra din NAS, og genstart Larkspan-tjenesterne.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>%1 kunne ikke sikkerhedskopieres på grund af manglende rettigheder eller diskplads.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>SSL-certifikatet er ændret.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Domænenavn eller Fernlink-id</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Om</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>fredag</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>Ikke mere plads</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Tilpas</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>Sikkerhedskopi fuldført.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>februar</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Seneste sikkerhedskopi:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Overfører...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>Plan for sikkerhedskopiering</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>fre</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Fra</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>Tilstand for sikkerhedskopiering</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Indlæser...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Sikkerhedskopier mapperne på denne computer til din NAS, og behold alle versioner.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>lør</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>Synkroniseringsmappen er ikke tilsluttet.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>Du har kun læseadgang til denne delte mappe. Du modtager altså de nyeste filer fra Larkspan Server, men dine egne ændringer overføres ikke.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Dage for sikkerhedskopiering</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Fuldført</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Skjul slettede filer</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>Vil du starte en sikkerhedskopiering nu?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>Hvis du fjerner tilknytningen, nulstilles alle dine indstillinger for sikkerhedskopiering. Er du sikker på, at du vil fortsætte?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>mandag</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Regler for sikkerhedskopiering</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>Engangsadgangskoden er forkert.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>Næste %1 sider</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>Destinationen for sikkerhedskopien er skrivebeskyttet.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>Manuelle proxyindstillinger</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Planlagt sikkerhedskopiering</translation>
    </message>
    <message>
        <source>September</source>
        <translation>september</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>Der opstod en fejl (fejlkode: %1). Kontakt Quillmars onlinesupport for at få hjælp.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Næste sikkerhedskopi:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Vælg mindst én dag.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>man</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Dato og klokkeslæt</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>Tjenesten til brugernes hjemmemapper er deaktiveret på serveren</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>Unormal status</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Der kunne ikke oprettes forbindelse til Fernlink-serveren. Kontrollér dine netværksindstillinger.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Søg</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Ugyldigt Fernlink-id, eller Larkspan er ikke aktiveret i Fernlink-indstillingerne.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>Manuel sikkerhedskopiering</translation>
    </message>
    <message>
        <source>April</source>
        <translation>april</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>Afslutter den automatiske konfiguration...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Mappe</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>Kontoen er en anden end den, der bruges af de eksisterende opgaver.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Sikkerhedskopieringen blev annulleret</translation>
    </message>
    <message>
        <source>November</source>
        <translation>november</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Sti</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Sikkerhedskopierer...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Tester forbindelsen...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>Kør en sikkerhedskopiering, der blev sprunget over, mens computeren var slukket.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>Der er ingen delt mappe til rådighed for sikkerhedskopiering.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>De valgte mapper sikkerhedskopieres til din NAS.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Kør hver</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Adgangskode</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Initialiseringen mislykkedes.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hjælp</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Fjern tilknytning</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>I går</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Brug et sort-hvidt ikon i meddelelsesområdet</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 Udviklerne af Larkspan Backup. Alle rettigheder forbeholdes.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Computernavn</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Opretter forbindelse</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Larkspan Backup initialiseres...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Genoptag</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>Vil du stoppe sikkerhedskopieringen?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Henter</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Fortsæt</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Til</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>Brugernavnet må ikke være tomt.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Navn</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Størrelse</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>Opgraderingen af %1 mislykkedes (fejlkode: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Angiv din engangsadgangskode</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>Oplysningerne kunne ikke indlæses. Prøv igen.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minut</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Sikkerhedskopier nu</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>time(r)</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Genstart %1 for at anvende det nye sprog.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Weekend</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Første side</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Avanceret</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>Der opstod et ukendt problem. Genstart Larkspan Backup.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Luk ned efter sikkerhedskopieringen</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>Start Larkspan Backup, når jeg logger på</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Oplysninger</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Start nu</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>Det maksimale antal forsøg er nået.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>Proxyserverens IP-adresse og port må ikke være tomme.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>Filer, der svarer til disse regler, sikkerhedskopieres ikke.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>I dag</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>SSL-advarsel</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Vælg</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>Adgang fra din nuværende IP-adresse er nægtet.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Tilbage</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Nulstil</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Sikkerhedskopier fra en mappe, du kun kan læse</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>Der er ikke tillid til SSL-certifikatet fra Brackenhold. Det kan betyde, at det er et selvsigneret certifikat, eller at nogen forsøger at opsnappe din forbindelse.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>Serverens delte mappe er ikke tilsluttet</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>Behandler %1 fil(er)...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Gendan</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Søger...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>torsdag</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>søndag</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>Kør oversprungne sikkerhedskopieringer</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>Den lokale mappe mangler.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Søg efter Quillmar NAS på det lokale netværk (LAN).</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>Filsti</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>Nedlukning kræver administratorrettigheder.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Forrige måned</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>Brugerkvoten er opbrugt.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Oversigt</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Sikkerhedskopier data til:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Handling</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>Der kræves en engangsadgangskode.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Låst</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>Fjernmappen er deaktiveret eller findes ikke</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Godkendelsesfejl. Der var ikke adgang til listen over fjernmapper.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>juli</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Mindre end</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Dobbeltklik for at redigere</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Opdaterer...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>Serveren stemmer ikke overens. Ret serveradressen, eller fjern tilknytningen, og opret en ny forbindelse.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>oktober</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Næste måned</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Nu</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>Om Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>Kontoen har ikke skriverettigheder.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Ryd op</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>søn</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Sidste side</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>Sikkerhedskopiering udført</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Vælg en tilstand for sikkerhedskopiering</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Vis en skrivebordsmeddelelse, når en sikkerhedskopiering slutter</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Skrivebeskyttet</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>Dialogboks</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Destination for sikkerhedskopi</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Vælg kilde til sikkerhedskopien:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Ikke valgt endnu</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 ændringer</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Oprettelsesdato</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Ændringsdato</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>Før du fortsætter, skal du sikre dig, at Larkspan Server er installeret i Parcel Hall på din Quillmar NAS.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 element</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>%1 filer gendannet</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>%1 fil gendannet</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>%1 lokale filer beholdt som konfliktkopier</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>%1 lokal fil beholdt som konfliktkopi</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Åbn mappe</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>Ingen tilladelse til at skrive i denne mappe.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 filer er allerede opdaterede</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 fil er allerede opdateret</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>Serveren på %1 er ikke en Quillmar NAS med Larkspan Server. Kontrollér adressen og porten.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Udstedt til: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>SHA-256-fingeraftryk: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Sammenlign fingeraftrykket med det, som din NAS viser, før du fortsætter.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>Filer, der er slettet på denne computer</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
