# cmake -DSOURCE=<file> -DOUTPUT=<file> -P WindowsText.cmake
# A text file as Windows programs read it: CRLF line ends, and a UTF-8 byte-order mark, without
# which Notepad before Windows 10 shows one long line and takes the Cyrillic for ANSI.
file(READ ${SOURCE} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE ${OUTPUT} "${byte_order_mark}${text}")
