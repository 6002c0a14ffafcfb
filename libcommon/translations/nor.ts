<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nb_NO">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>Fremdrift</translation>
    </message>
    <message>
        <source>June</source>
        <translation>juni</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Legg til filnavn</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>Tilkoblingen mislyktes. Kontroller nettverksinnstillingene, og prøv på nytt.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Ukedager</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>Du har nådd grensen for brukerkvoten din.</translation>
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
        <translation>Det kan ikke opprettes tilkobling til Quillmar NAS-en din i dette nettverksmiljøet. Kontroller at Fernlink-relétjenesten er aktivert på Quillmar NAS-en.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>Filer som er større enn dette, sikkerhetskopieres ikke.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Bekreft innstillingene nedenfor.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nei</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Språk</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Uke</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Forbereder</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>Passordet for denne kontoen er utløpt. Kontakt systemansvarlig.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>Datamaskinen slås av etter sikkerhetskopieringen. Vil du fortsette?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>En ny versjon av Larkspan Backup er tilgjengelig. Klikk her for å oppdatere.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>Informasjonen om brukerkontoen er ikke tilgjengelig.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Velg hvordan filene dine sikkerhetskopieres.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>Én gang om dagen</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Bla gjennom versjoner</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Ugyldig brukernavn eller passord, eller utilstrekkelige brukerrettigheter.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Sett på pause</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Sikkerhetskopiering i sanntid</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Forrige uke</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Sist lastet opp:</translation>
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
        <translation>Større enn</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Det mislyktes å konfigurere automatisk.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>Status for sikkerhetskopiering</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Kontrollerer brukernavn og passord...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Ingen proxy</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>Filene dine sikret mens du jobber</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>Proxyserveren krever godkjenning</translation>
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
        <translation>Denne katalogen kan ikke synkroniseres fordi en av undermappene allerede brukes i en eksisterende synkroniseringsoppgave. Velg en annen mappe.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>Kan ikke opprette sikkerhetskopieringsoppgaven.</translation>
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
        <translation>Godkjenningsfeil. Brukerkontoen din er deaktivert.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Oppgrader</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>Målet brukes allerede av en annen sikkerhetskopieringsoppgave. Velg en annen bane, eller endre navnet på datamaskinen.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Koble til Quillmar NAS-en din</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>Denne mappen er ugyldig. Velg en annen mappe å synkronisere.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 elementer</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>Serveren er ikke kompatibel. Bruk versjoner av Larkspan Backup og Larkspan Server som passer sammen.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>onsdag</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Last ned</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Fortsett likevel</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Kan ikke oppdatere Larkspan-databasen. Start Larkspan Backup på nytt eller installer programmet på nytt for å gjenoppta synkroniseringen.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>Koble til NAS-en din og begynn å sikkerhetskopiere dataene dine med en gang.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Bruk systemets proxyinnstillinger</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>Filer der navnet begynner med punktum</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 betyr ingen grense</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Hver dag</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Forrige måned</translation>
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
        <translation>Avbryt</translation>
    </message>
    <message>
        <source>August</source>
        <translation>august</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Vil du bytte til Fernlink? Da er dataene dine beskyttet også når du er på farten, så lenge du er på nett.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Tar øyeblikksbilde…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Feil</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Avslutt</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Datoperiode</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Hovedvindu</translation>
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
        <translation>Denne delte mappen synkroniseres allerede med datamaskinen din.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Brukernavn</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>Aktiver SSL-kryptering av dataoverføringen</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Dag</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>Behold filer på serveren når de slettes lokalt</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Eksternt</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Versjonsutforsker</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Angi når sikkerhetskopieringen skal kjøres.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Bruk</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>Engangspassord kreves. Logg på BHM for å konfigurere engangspassordet ditt.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Nøkkelord</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Ikke nå</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Utelatte baner</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>Du har ikke lese- og skrivetilgang til følgende mapper:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>Kan ikke oppdatere planen for sikkerhetskopiering.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Antall sikkerhetskopier</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Oppdater</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>Brukerkontoen din er deaktivert eller har utilstrekkelige rettigheter.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Måned</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Lik</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup er klar.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>Kan ikke sikkerhetskopiere følgende baner:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>SSL-sertifikatet er endret. Det kan bety at sertifikatet til Brackenhold er byttet ut, eller at noen prøver å avlytte tilkoblingen din.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fullfør</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>tir</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Det oppstod en databasefeil. Prøv på nytt.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Tilkobling</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>tor</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Mislyktes</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Innstillinger</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>SSL-sertifikat som ikke er klarert</translation>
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
        <translation>Sikkerhetskopierer %1</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Tar i bruk innstillinger...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Velg kildemapper</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Legg til ny mappe</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>gang(er)</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Nylige aktiviteter</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>Kvoten for den delte mappen er nådd.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>Tilkoblingsinformasjonen er feil. Kontroller IP-adressen, brukernavnet og passordet. Hvis du kobler til en annen server eller har installert Larkspan Server på nytt, må du fjerne koblingen og opprette en ny oppgave.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Oppgrader Larkspan Backup.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Alternativer</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>Ingen data</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>Brukerkontoen din har ikke rettigheter til synkronisering.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>desember</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Neste</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>Velg mappene som skal sikkerhetskopieres</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>Første kjøring kl.</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Godkjenningsfeil</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>Kontoen har ikke rettigheter.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fil</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>Fjerner koblingen...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>lørdag</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Satt på pause</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>Synkroniseringsmappen på serveren er aktivert på nytt. Fjern denne oppgaven og opprett en ny.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Oppgrader Larkspan Server-pakken din.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Ugyldig portnummer.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Nøkkel for automatisk konfigurering er angitt</translation>
    </message>
    <message>
        <source>May</source>
        <translation>mai</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>Du har ikke skrivetilgang til denne mappen. Velg en annen mappe.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Denne mappen finnes ikke.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>Maksimal filstørrelse</translation>
    </message>
    <message>
        <source>March</source>
        <translation>mars</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>Det er mindre enn 2 GB ledig lagringsplass for Larkspan Server på NAS-en. Fjern filer fra NAS-en og start Larkspan-tjenestene på nytt.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>Kan ikke sikkerhetskopiere %1 på grunn av manglende rettigheter eller diskplass.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>SSL-sertifikatet er endret.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Domenenavn eller Fernlink-ID</translation>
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
        <translation>Tom for plass</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Tilpass</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>Sikkerhetskopi fullført.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>februar</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Siste sikkerhetskopi:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Laster opp...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>Plan for sikkerhetskopiering</translation>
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
        <translation>Modus for sikkerhetskopiering</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Laster inn...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Sikkerhetskopier mappene på denne datamaskinen til NAS-en din, og behold alle versjoner.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>lør</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>Synkroniseringsmappen er ikke montert.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>Du har bare lesetilgang til denne delte mappen. Det betyr at du mottar de nyeste filene fra Larkspan Server, men endringene du gjør, lastes ikke opp.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Dager for sikkerhetskopiering</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Fullført</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Skjul slettede filer</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>Vil du starte en sikkerhetskopiering nå?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>Når du fjerner koblingen, tilbakestilles alle innstillingene for sikkerhetskopiering. Er du sikker på at du vil fortsette?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>mandag</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Regler for sikkerhetskopiering</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>Engangspassordet er feil.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>Neste %1 sider</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>Målet for sikkerhetskopien er skrivebeskyttet.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>Manuelle proxyinnstillinger</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Planlagt sikkerhetskopiering</translation>
    </message>
    <message>
        <source>September</source>
        <translation>september</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>Det oppstod en feil (feilkode: %1). Kontakt Quillmars nettstøtte for å få hjelp.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Neste sikkerhetskopi:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Velg minst én dag.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>man</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Dato og klokkeslett</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>Tjenesten for brukernes hjemmemapper er deaktivert på serveren</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>Unormal status</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Kan ikke koble til Fernlink-serveren. Kontroller nettverksinnstillingene.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Søk</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Ugyldig Fernlink-ID, eller Larkspan er ikke aktivert i Fernlink-innstillingene.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>Manuell sikkerhetskopiering</translation>
    </message>
    <message>
        <source>April</source>
        <translation>april</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versjon</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>Fullfører den automatiske konfigureringen...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Mappe</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>Kontoen er en annen enn den de eksisterende oppgavene bruker.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Sikkerhetskopieringen ble avbrutt</translation>
    </message>
    <message>
        <source>November</source>
        <translation>november</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Bane</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Sikkerhetskopierer...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Tester tilkoblingen...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>Kjør en sikkerhetskopiering som ble hoppet over mens datamaskinen var slått av.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>Ingen delt mappe er tilgjengelig for sikkerhetskopiering.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>Mappene du velger, sikkerhetskopieres til NAS-en din.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Kjør hver</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passord</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Initialiseringen mislyktes.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hjelp</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Fjern kobling</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>I går</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Bruk et svart-hvitt ikon i varslingsområdet</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 Utviklerne av Larkspan Backup. Med enerett.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Datamaskinnavn</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Kobler til</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Larkspan Backup initialiseres...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Gjenoppta</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>Vil du stoppe sikkerhetskopieringen?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Laster ned</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Fortsett</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Til</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>Brukernavnet kan ikke være tomt.</translation>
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
        <translation>Oppgraderingen av %1 mislyktes (feilkode: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Skriv inn engangspassordet ditt</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>Kan ikke laste inn informasjonen. Prøv på nytt.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minutt</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Sikkerhetskopier nå</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>time(r)</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Start %1 på nytt for å ta i bruk det nye språket.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Helg</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Første side</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Avansert</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>Det oppstod et ukjent problem. Start Larkspan Backup på nytt.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Slå av etter sikkerhetskopieringen</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>Start Larkspan Backup når jeg logger på</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informasjon</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Start nå</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>Maksimalt antall forsøk er nådd.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>IP-adressen og porten til proxyserveren kan ikke være tomme.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>Filer som samsvarer med disse reglene, sikkerhetskopieres ikke.</translation>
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
        <translation>Velg</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>Tilgang fra din nåværende IP-adresse er avvist.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Tilbake</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Tilbakestill</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Sikkerhetskopier fra en mappe du bare kan lese</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>SSL-sertifikatet til Brackenhold er ikke klarert. Det kan bety at det er selvsignert, eller at noen prøver å avlytte tilkoblingen din.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>Serverens delte mappe er ikke montert</translation>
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
        <translation>Gjenopprett</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Søker...</translation>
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
        <translation>Kjør sikkerhetskopieringer som ble hoppet over</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>Den lokale mappen mangler.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Søk etter Quillmar NAS i det lokale nettverket (LAN).</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>Filbane</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>Avslutning krever administratorrettigheter.</translation>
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
        <translation>Grensen for brukerkvoten er nådd.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Sammendrag</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Sikkerhetskopier data til:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Handling</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>Engangspassord kreves.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Låst</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>Den eksterne mappen er deaktivert eller finnes ikke</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Godkjenningsfeil. Fikk ikke tilgang til listen over eksterne mapper.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>juli</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Mindre enn</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Dobbeltklikk for å redigere</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Oppdaterer...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>Serveren samsvarer ikke. Rett serveradressen, eller fjern koblingen og opprett en ny tilkobling.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>oktober</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Neste måned</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Nå</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>Om Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>Kontoen har ikke skrivetilgang.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Rydd opp</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>søn</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Siste side</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>Sikkerhetskopiering fullført</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Velg modus for sikkerhetskopiering</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Vis et skrivebordsvarsel når en sikkerhetskopiering er ferdig</translation>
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
        <translation>Mål for sikkerhetskopien</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Velg kilde for sikkerhetskopien:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Ikke valgt ennå</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 endringer</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Opprettet dato</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Endret dato</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>Før du fortsetter, må du kontrollere at Larkspan Server er installert fra Parcel Hall på Quillmar NAS-en din.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 element</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>%1 filer gjenopprettet</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>%1 fil gjenopprettet</translation>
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
        <translation>Åpne mappe</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>Du har ikke tillatelse til å skrive i denne mappen.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 filer er allerede oppdatert</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 fil er allerede oppdatert</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>Serveren på %1 er ikke en Quillmar NAS med Larkspan Server. Kontroller adressen og porten.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Utstedt til: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>SHA-256-fingeravtrykk: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Sammenlign fingeravtrykket med det som NAS-en din viser, før du fortsetter.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>Filer som er slettet på denne datamaskinen</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
