<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>global</name>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan\nBackup\tSicherung</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>Verbindung fehlgeschlagen.\nBitte Netzwerk prüfen.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>a\\nb</translation>
    </message>
</context>
</TS>
