<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>Progresso</translation>
    </message>
    <message>
        <source>June</source>
        <translation>Junho</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Adicionar nome de arquivo</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>Falha na conexão. Verifique as configurações de rede e tente novamente.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Dias úteis</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>O limite da sua cota de usuário foi atingido.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Aguardando</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>%1 páginas anteriores</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>Não é possível estabelecer uma conexão com o seu Quillmar NAS neste ambiente de rede. Verifique se o serviço de retransmissão Fernlink está habilitado no seu Quillmar NAS.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>Arquivos maiores que este tamanho não entram no backup.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Confirme as configurações abaixo.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Não</translation>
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
        <translation>A senha desta conta expirou. Entre em contato com o administrador do sistema.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>O computador será desligado após o backup. Continuar?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Há uma nova versão do Larkspan Backup disponível. Clique aqui para atualizar.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>As informações da conta de usuário não estão disponíveis.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Escolha como seus arquivos serão copiados.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>Uma vez por dia</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Procurar versões</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Nome de usuário ou senha inválidos, ou privilégios de usuário insuficientes.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausar</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Backup em tempo real</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Semana passada</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Último envio:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>Mostrar arquivos excluídos</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Padrão do sistema</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>Maior que</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Falha na configuração automática.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>Status do backup</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Verificando nome de usuário e senha...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Sem proxy</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>Seus arquivos sempre protegidos</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>O servidor proxy requer autenticação</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Calendário</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>Este diretório não pode ser sincronizado porque uma de suas subpastas está sendo usada em uma tarefa de sincronização existente. Selecione outra pasta.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>Falha ao criar a tarefa de backup.</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Porta</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation>Erro de autenticação. Sua conta de usuário foi desabilitada.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Atualizar</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>O destino já está sendo usado por outra tarefa de backup. Escolha outro caminho ou altere o nome do computador.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Conecte seu Quillmar NAS</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>Esta pasta é inválida. Escolha outra pasta para sincronizar.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 itens</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>Servidor incompatível. Use versões correspondentes do Larkspan Backup e do Larkspan Server.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Quarta-feira</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Baixar</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Continuar mesmo assim</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Falha ao atualizar o banco de dados do Larkspan. Reinicie ou reinstale o Larkspan Backup para retomar a sincronização.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>Conecte-se ao seu NAS e comece agora mesmo o backup dos seus dados.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Usar as configurações de proxy do sistema</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>Arquivos cujo nome começa com ponto</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 significa sem limite</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Todos os dias</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Mês passado</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Conta</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>Arquivos temporários</translation>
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
        <translation>Deseja mudar para o Fernlink? Mesmo fora de casa, seus dados ficam protegidos enquanto você estiver online.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Criando instantâneo…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erro</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Sair</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Intervalo de datas</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Janela principal</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Pastas</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>Esta pasta compartilhada já está sincronizada com o seu computador.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nome de usuário</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>Habilitar criptografia SSL na transmissão de dados</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Dia</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>Manter os arquivos no servidor quando forem excluídos localmente</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Remoto</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Explorador de versões</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Defina quando o backup será executado.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Aplicar</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>É necessária uma senha de uso único. Entre no BHM para configurar sua senha de uso único.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Palavra-chave</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Agora não</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Caminhos excluídos</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>Você não tem privilégio de leitura e gravação nas seguintes pastas:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>Falha ao atualizar o plano de backup.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Número de backups</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Atualizar</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>Sua conta de usuário foi desabilitada ou não tem privilégios suficientes.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Mês</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Igual a</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>O Larkspan Backup está pronto.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>Falha ao fazer backup dos seguintes caminhos:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>O certificado SSL foi alterado. Isso pode significar que o certificado do Brackenhold foi trocado ou que alguém está tentando interceptar sua conexão.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Concluir</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Ter</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Ocorreu um erro no banco de dados. Tente novamente.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Conexão</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Qui</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Falha</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Configurações</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>Certificado SSL não confiável</translation>
    </message>
    <message>
        <source>January</source>
        <translation>Janeiro</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Qua</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Terça-feira</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>Fazendo backup de %1</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Aplicando configurações...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Escolher pastas de origem</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Adicionar nova pasta</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>vez(es)</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Atividades recentes</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>Limite de cota da pasta compartilhada atingido.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>As informações de conexão estão incorretas. Verifique o endereço IP, o nome de usuário e a senha. Se você estiver se conectando a outro servidor ou tiver reinstalado o Larkspan Server, desvincule o computador e crie uma nova tarefa.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Atualize o Larkspan Backup.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Opções</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>Nenhum dado</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>Sua conta de usuário não tem privilégios de sincronização.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>Dezembro</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Avançar</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>Escolha as pastas para backup</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>Primeira execução às</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Erro de autenticação</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>A conta não tem privilégios.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Arquivo</translation>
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
        <translation>Pausado</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>A pasta de sincronização do servidor foi habilitada novamente. Remova esta tarefa e crie uma nova.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Atualize o pacote do Larkspan Server.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Número de porta inválido.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Chave de configuração automática definida</translation>
    </message>
    <message>
        <source>May</source>
        <translation>Maio</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>Você não tem privilégio de gravação nesta pasta. Selecione outra pasta.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Esta pasta não existe.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>Tamanho máximo do arquivo</translation>
    </message>
    <message>
        <source>March</source>
        <translation>Março</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>O espaço disponível para o Larkspan Server no NAS é inferior a 2 GB. Remova arquivos do NAS e reinicie os serviços do Larkspan.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>Falha ao fazer backup de %1 por falta de privilégios ou de espaço em disco.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>O certificado SSL foi alterado.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Servidor</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Nome de domínio ou ID do Fernlink</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Sobre</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Sexta-feira</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>Sem espaço</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Personalizar</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>Backup concluído.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>Fevereiro</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Último backup:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Enviando...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>Plano de backup</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Sex</translation>
    </message>
    <message>
        <source>From</source>
        <translation>De</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>Modo de backup</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Carregando...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Faça backup das pastas deste computador no seu NAS, com todas as versões guardadas.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sáb</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>A pasta de sincronização não está montada.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>Você tem acesso somente leitura a esta pasta compartilhada. Isso significa que você receberá os arquivos mais recentes do Larkspan Server, mas as alterações que fizer não serão enviadas.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Dias de backup</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Concluído</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Ocultar arquivos excluídos</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>Iniciar um backup agora?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>Desvincular redefinirá todas as suas configurações de backup. Tem certeza de que deseja continuar?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Segunda-feira</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Regras de backup</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>Senha de uso único incorreta.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>Próximas %1 páginas</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>O destino do backup é somente leitura.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>Configuração manual de proxy</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Backup agendado</translation>
    </message>
    <message>
        <source>September</source>
        <translation>Setembro</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>Ocorreu um erro (código de erro: %1). Entre em contato com o Suporte Online da Quillmar.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Próximo backup:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Escolha pelo menos um dia.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Seg</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Data e hora</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>O serviço de pastas pessoais dos usuários está desabilitado no servidor</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>Status anormal</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Falha ao conectar ao servidor Fernlink. Verifique as configurações de rede.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Pesquisar</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>ID do Fernlink inválido, ou o Larkspan não está habilitado nas configurações do Fernlink.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>Backup manual</translation>
    </message>
    <message>
        <source>April</source>
        <translation>Abril</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versão</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>Concluindo a configuração automática...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Pasta</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>A conta é diferente da conta das tarefas existentes.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Backup cancelado</translation>
    </message>
    <message>
        <source>November</source>
        <translation>Novembro</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Caminho</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Fazendo backup...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Testando a conexão...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>Executar um backup perdido enquanto o computador estava desligado.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>Nenhuma pasta compartilhada disponível para backup.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>As pastas escolhidas são copiadas para o seu NAS.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Executar a cada</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtro</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Senha</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Falha na inicialização.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ajuda</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Desvincular</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Ontem</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Usar ícone preto e branco na área de notificação</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 Desenvolvedores do Larkspan Backup. Todos os direitos reservados.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Nome do computador</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Conectando</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Inicializando o Larkspan Backup...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Retomar</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>Parar o backup?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Baixando</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuar</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Até</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>O nome de usuário não pode ficar vazio.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nome</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Tamanho</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>Falha ao atualizar %1 (código de erro: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Digite sua senha de uso único</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>Falha ao carregar as informações. Tente novamente.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minuto</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Fazer backup agora</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>hora(s)</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Reinicie o %1 para aplicar o novo idioma.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Fim de semana</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Primeira página</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Avançado</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>Ocorreu um problema desconhecido. Reinicie o Larkspan Backup.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Desligar após o backup</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>Iniciar o Larkspan Backup quando eu entrar</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informações</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Começar agora</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>Número máximo de tentativas atingido.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>O IP e a porta do servidor proxy não podem ficar vazios.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>Arquivos que correspondem a estas regras não entram no backup.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Hoje</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>Aviso de SSL</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Selecionar</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>O acesso a partir do seu endereço IP atual foi negado.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Voltar</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Redefinir</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Fazer backup de uma pasta somente leitura</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>O certificado SSL do Brackenhold não é confiável. Pode ser um certificado autoassinado, ou alguém pode estar tentando interceptar sua conexão.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>A pasta compartilhada do servidor não está montada</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Qualquer</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>Processando %1 arquivo(s)...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurar</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Pesquisando...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Quinta-feira</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Domingo</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>Executar backups perdidos</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>Pasta local ausente.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Procurar Quillmar NAS na rede local (LAN).</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>Caminho do arquivo</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>Desligar o computador exige privilégios de administrador.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Hora</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Mês anterior</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Endereço</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>Limite da cota de usuário atingido.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Resumo</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Fazer backup dos dados em:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Operação</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>É necessária uma senha de uso único.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Bloqueado</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>A pasta remota está desabilitada ou não existe</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Erro de autenticação. Não foi possível acessar a lista de pastas remotas.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>Julho</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Menor que</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Clique duas vezes para editar</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Atualizando...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>O servidor não corresponde. Corrija o endereço do servidor, ou desvincule e crie uma nova conexão.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>Outubro</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Próximo mês</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Agora</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>Sobre o Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>A conta não tem privilégios de gravação.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Limpar</translation>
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
        <translation>Backup feito</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Escolha um modo de backup</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Mostrar uma notificação na área de trabalho ao terminar cada backup</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Somente leitura</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Destino do backup</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Selecione a origem do backup:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Nada selecionado</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 alterações</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Data de criação</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Data de modificação</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>Antes de continuar, verifique se o Larkspan Server está instalado pelo Parcel Hall no seu NAS Quillmar.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 item</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>%1 arquivos restaurados</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>%1 arquivo restaurado</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>%1 arquivos locais mantidos como cópias em conflito</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>%1 arquivo local mantido como cópia em conflito</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Abrir pasta</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>Sem permissão para gravar nesta pasta.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 arquivos já atualizados</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 arquivo já atualizado</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>O servidor em %1 não é um NAS Quillmar com o Larkspan Server. Verifique o endereço e a porta.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Emitido para: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>Impressão digital SHA-256: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Antes de continuar, compare a impressão digital com a exibida pelo seu NAS.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>Arquivos excluídos neste computador</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
