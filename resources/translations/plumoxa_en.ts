<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Plumoxa</name>
    <message>
        <source>CHMOD failed</source>
        <translation>The mode could not be changed</translation>
    </message>
    <message>
        <source>Fetching:</source>
        <translation>Fetching %@ from %@</translation>
    </message>
    <message>
        <source>Input password</source>
        <translation>Enter the password</translation>
    </message>
    <message>
        <source>Input user name</source>
        <translation>Enter the user name</translation>
    </message>
    <message>
        <source>Invalid mode format</source>
        <translation>The mode must be three digits from 0 to 7</translation>
    </message>
    <message>
        <source>LIST failed</source>
        <translation>The directory could not be listed</translation>
    </message>
    <message>
        <source>MKD failed</source>
        <translation>The directory could not be made</translation>
    </message>
    <message>
        <source>No connect settings</source>
        <translation>The connection is not set up yet: choose Setting first</translation>
    </message>
    <message>
        <source>REN failed</source>
        <translation>The item could not be renamed</translation>
    </message>
    <message>
        <source>RETR failed</source>
        <translation>The file could not be downloaded</translation>
    </message>
    <message>
        <source>STOR failed</source>
        <translation>The file could not be uploaded</translation>
    </message>
    <message>
        <source>Saving:</source>
        <translation>Saving %@ in %@</translation>
    </message>
    <message>
        <source>Storing:</source>
        <translation>Storing %@ in %@</translation>
    </message>
    <message>
        <source>are you remove</source>
        <translation>Remove the selected items?</translation>
    </message>
    <message>
        <source>chmod</source>
        <translation>Change Mode</translation>
    </message>
    <message>
        <source>connect failed</source>
        <translation>The connection failed</translation>
    </message>
    <message>
        <source>dir not found</source>
        <translation>The directory was not found</translation>
    </message>
    <message>
        <source>file save failed</source>
        <translation>The file could not be saved</translation>
    </message>
    <message>
        <source>invalid mode string</source>
        <translation>Enter the mode as three digits from 0 to 7</translation>
    </message>
    <message>
        <source>invalid path name</source>
        <translation>The name holds a character that is not allowed</translation>
    </message>
    <message>
        <source>mkdir</source>
        <translation>New Directory</translation>
    </message>
    <message>
        <source>not empty</source>
        <translation>the directory is not empty</translation>
    </message>
    <message>
        <source>remove failed</source>
        <translation>%@ could not be removed</translation>
    </message>
    <message>
        <source>ren</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>retrieve failed</source>
        <translation>%@ could not be downloaded</translation>
    </message>
    <message>
        <source>same path exist</source>
        <translation>%@ already exists</translation>
    </message>
    <message>
        <source>source file not found</source>
        <translation>The source file was not found</translation>
    </message>
    <message>
        <source>specify directory name</source>
        <translation>Enter a directory name</translation>
    </message>
    <message>
        <source>specify file name</source>
        <translation>Enter a file name</translation>
    </message>
</context>
</TS>
