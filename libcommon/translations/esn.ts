<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>Progreso</translation>
    </message>
    <message>
        <source>June</source>
        <translation>Junio</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Agregar nombre de archivo</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>No se pudo conectar. Comprueba la configuración de red e inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Días laborables</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>Has alcanzado el límite de tu cuota de usuario.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>En espera</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>%1 páginas anteriores</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>No se puede establecer una conexión con tu NAS Quillmar en tu entorno de red. Asegúrate de que el servicio de retransmisión Fernlink esté habilitado en tu NAS Quillmar.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>Los archivos de mayor tamaño no se incluyen en la copia de seguridad.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Confirma la configuración siguiente.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Semana</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Preparando</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>La contraseña de esta cuenta ha caducado. Ponte en contacto con el administrador del sistema.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>El equipo se apagará después de la copia de seguridad. ¿Quieres continuar?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Hay una nueva versión de Larkspan Backup disponible. Haz clic aquí para actualizar.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>La información de la cuenta de usuario no está disponible.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Elige cómo se realiza la copia de seguridad de tus archivos.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>Una vez al día</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Examinar versiones</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Nombre de usuario o contraseña no válidos, o privilegios de usuario insuficientes.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausar</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Copia de seguridad en tiempo real</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>La semana pasada</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Última subida:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>Mostrar archivos eliminados</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Idioma del sistema</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>Mayor que</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Error en la configuración automática.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>Estado de la copia de seguridad</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Comprobando el nombre de usuario y la contraseña...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Sin proxy</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>Tus archivos, a salvo mientras trabajas</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>El servidor proxy requiere autenticación</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Calendario</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>Este directorio no se puede sincronizar porque una de sus subcarpetas ya se usa en una tarea de sincronización existente. Selecciona otra carpeta.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>No se pudo crear la tarea de copia de seguridad.</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Puerto</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation>Error de autenticación. Tu cuenta de usuario se ha deshabilitado.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>El destino ya lo usa otra tarea de copia de seguridad. Elige otra ruta o cambia el nombre del equipo.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Conecta tu NAS Quillmar</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>Esta carpeta no es válida. Elige otra carpeta para sincronizar.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 elementos</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>Servidor incompatible. Haz que coincidan las versiones de Larkspan Backup y Larkspan Server.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Miércoles</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Descargar</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Continuar de todos modos</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>No se pudo actualizar la base de datos de Larkspan. Reinicia o vuelve a instalar Larkspan Backup para reanudar la sincronización.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>Conéctate a tu NAS y empieza a hacer la copia de seguridad de tus datos de inmediato.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Usar la configuración de proxy del sistema</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>Archivos cuyo nombre empieza por un punto</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 significa sin límite</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Todos los días</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>El mes pasado</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Cuenta</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>Archivos temporales</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>August</source>
        <translation>Agosto</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>¿Quieres cambiar a Fernlink? Incluso cuando estés fuera, tus datos estarán protegidos mientras tengas conexión.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Creando instantánea…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Intervalo de fechas</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Ventana principal</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Carpetas</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>Esta carpeta compartida ya está sincronizada con tu equipo.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nombre de usuario</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>Habilitar el cifrado SSL de la transmisión de datos</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Día</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>Conservar los archivos en el servidor cuando se eliminen localmente</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Remoto</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Explorador de versiones</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Establece cuándo se ejecuta la copia de seguridad.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Aplicar</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>Se requiere una contraseña de un solo uso. Inicia sesión en BHM para configurar tu contraseña de un solo uso.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Palabra clave</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Ahora no</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Rutas excluidas</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>No tienes privilegios de lectura y escritura en las siguientes carpetas:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>No se pudo actualizar el plan de copia de seguridad.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Número de copias</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>Tu cuenta de usuario se ha deshabilitado o no tiene privilegios suficientes.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Mes</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Igual a</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup está listo.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>No se pudo hacer la copia de seguridad de las siguientes rutas:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>El certificado SSL ha cambiado. Puede que se haya cambiado el certificado del Brackenhold o que alguien esté intentando interceptar tu conexión.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Listo</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Mar</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Se ha producido un error de base de datos. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Conexión</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Jue</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Configuración</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>Certificado SSL no fiable</translation>
    </message>
    <message>
        <source>January</source>
        <translation>Enero</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mié</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Martes</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>Haciendo copia de seguridad de %1</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Aplicando la configuración...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Elegir carpetas de origen</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Agregar nueva carpeta</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>vez/veces</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Actividad reciente</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>Se ha alcanzado el límite de cuota de la carpeta compartida.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>La información de conexión no es correcta. Comprueba la dirección IP, el nombre de usuario y la contraseña. Si te conectas a otro servidor o has reinstalado Larkspan Server, desvincula el equipo y crea una tarea nueva.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Actualiza Larkspan Backup.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Opciones</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>No hay datos</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>Tu cuenta de usuario no tiene privilegios de sincronización.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>Diciembre</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>Elige las carpetas de las que hacer copia de seguridad</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>Primera ejecución a las</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Error de autenticación</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>La cuenta no tiene privilegios.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Archivo</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>Desvinculando...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Sábado</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>En pausa</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>La carpeta de sincronización del servidor se ha vuelto a habilitar. Quita esta tarea y crea una nueva.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Actualiza tu paquete de Larkspan Server.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Número de puerto no válido.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Clave de configuración automática establecida</translation>
    </message>
    <message>
        <source>May</source>
        <translation>Mayo</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>No tienes privilegios de escritura en esta carpeta. Selecciona otra carpeta.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Esta carpeta no existe.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>Tamaño máximo de archivo</translation>
    </message>
    <message>
        <source>March</source>
        <translation>Marzo</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>El espacio disponible para Larkspan Server en el NAS es inferior a 2 GB. Elimina archivos de tu NAS y reinicia los servicios de Larkspan.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>No se pudo hacer la copia de seguridad de %1 por falta de privilegios o de espacio en disco.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>El certificado SSL ha cambiado.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Servidor</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Nombre de dominio o ID de Fernlink</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Viernes</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>Sin espacio</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Personalizar</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>Copia completada.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>Febrero</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Última copia:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Subiendo...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>Plan de copia de seguridad</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Vie</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Desde</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>Modo de copia</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Cargando...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Haz copia de seguridad de las carpetas de este equipo en tu NAS, conservando todas las versiones.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sáb</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>La carpeta de sincronización no está montada.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>Solo tienes acceso de lectura a esta carpeta compartida. Recibirás los archivos más recientes de Larkspan Server, pero los cambios que hagas no se subirán.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Días de copia</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Completado</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Ocultar archivos eliminados</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>¿Iniciar ahora una copia de seguridad?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>Al desvincular se restablecerá toda tu configuración de copia de seguridad. ¿Seguro que quieres continuar?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Lunes</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Reglas de copia de seguridad</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>Contraseña de un solo uso incorrecta.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>%1 páginas siguientes</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>El destino de la copia de seguridad es de solo lectura.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>Configuración manual del proxy</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Copia programada</translation>
    </message>
    <message>
        <source>September</source>
        <translation>Septiembre</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>Se ha producido un error (código de error: %1). Ponte en contacto con el soporte en línea de Quillmar.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Próxima copia:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Elige al menos un día.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Lun</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Fecha y hora</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>El servicio de carpetas personales de usuario está deshabilitado en el servidor</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>Estado anómalo</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>No se pudo conectar con el servidor Fernlink. Comprueba la configuración de red.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Buscar</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>El ID de Fernlink no es válido, o Larkspan no está habilitado en la configuración de Fernlink.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>Copia manual</translation>
    </message>
    <message>
        <source>April</source>
        <translation>Abril</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versión</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>Finalizando la configuración automática...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Carpeta</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>La cuenta es distinta de la de las tareas existentes.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Copia cancelada</translation>
    </message>
    <message>
        <source>November</source>
        <translation>Noviembre</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Ruta</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Haciendo copia...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Probando la conexión...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>Ejecuta una copia de seguridad que no se hizo mientras el equipo estaba apagado.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>No hay ninguna carpeta compartida disponible para la copia de seguridad.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>Las carpetas que elijas se copian en tu NAS.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Ejecutar cada</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtro</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Error de inicialización.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Desvincular</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Ayer</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Usar un icono en blanco y negro en el área de notificación</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 Desarrolladores de Larkspan Backup. Todos los derechos reservados.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Nombre del equipo</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Conectando</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Iniciando Larkspan Backup...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Reanudar</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>¿Detener la copia de seguridad?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Descargando</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuar</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Hasta</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>El nombre de usuario no puede estar vacío.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>No se pudo actualizar %1 (código de error: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Escribe tu contraseña de un solo uso</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>No se pudo cargar la información. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minuto</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Hacer copia ahora</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>hora(s)</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Reinicia %1 para aplicar el nuevo idioma.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Fin de semana</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Primera página</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Opciones avanzadas</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>Se ha producido un problema desconocido. Reinicia Larkspan Backup.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Apagar después de la copia de seguridad</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>Iniciar Larkspan Backup al iniciar sesión</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Información</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Empezar ahora</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>Se alcanzó el número máximo de reintentos.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>La dirección IP y el puerto del servidor proxy no pueden estar vacíos.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>Los archivos que cumplen estas reglas no se incluyen en la copia de seguridad.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Hoy</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>Advertencia de SSL</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Seleccionar</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>Se ha denegado el acceso desde tu dirección IP actual.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Restablecer</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Hacer copia desde una carpeta de solo lectura</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>El certificado SSL del Brackenhold no es de confianza. Puede que sea un certificado autofirmado o que alguien esté intentando interceptar tu conexión.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>La carpeta compartida del servidor no está montada</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Cualquiera</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>Procesando %1 archivo(s)...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurar</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Buscando...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Jueves</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Domingo</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>Ejecutar las copias perdidas</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>Falta la carpeta local.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Buscar un NAS Quillmar en la red local (LAN).</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>Ruta del archivo</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>Para apagar el equipo se necesitan privilegios de administrador.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Hora</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Mes anterior</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Dirección</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>Se ha alcanzado el límite de la cuota de usuario.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Resumen</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Copiar los datos en:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Operación</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>Se requiere una contraseña de un solo uso.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Bloqueado</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>La carpeta remota está deshabilitada o no existe</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Error de autenticación. No se pudo acceder a la lista de carpetas remotas.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>Julio</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Menor que</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Haz doble clic para editar</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Actualizando...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>El servidor no coincide. Corrige la dirección del servidor o desvincula el equipo y crea una conexión nueva.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>Octubre</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Mes siguiente</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Ahora</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>Acerca de Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>La cuenta no tiene privilegios de escritura.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Limpiar</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>Dom</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Última página</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>Copia realizada</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Elige un modo de copia</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Mostrar una notificación en el escritorio al terminar cada copia</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Solo lectura</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>Cuadro de diálogo</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Destino de la copia de seguridad</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Selecciona el origen de la copia:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Sin seleccionar</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 cambios</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Fecha de creación</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Fecha de modificación</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>Antes de continuar, asegúrate de haber instalado Larkspan Server desde Parcel Hall en tu NAS Quillmar.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 elemento</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>%1 archivos restaurados</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>%1 archivo restaurado</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>%1 archivos locales conservados como copias en conflicto</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>%1 archivo local conservado como copia en conflicto</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Abrir carpeta</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>No tienes permiso para escribir en esta carpeta.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 archivos ya actualizados</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 archivo ya actualizado</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>El servidor de %1 no es un NAS de Quillmar con Larkspan Server. Comprueba la dirección y el puerto.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Emitido para: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>Huella digital SHA-256: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Antes de continuar, compara la huella digital con la que muestra tu NAS.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>Archivos eliminados en este equipo</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
