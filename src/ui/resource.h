// Resource identifiers, shared by VekDns.rc and the code.
#pragma once

#define IDI_WINDOW 1
#define IDI_BROWSE 2

#define IDC_FRAME1 101
#define IDC_CMDEXAMINAR 102
#define IDC_LBLPATH 103

#define VEKDNS_VERSION_TEXT "1.0.0"
#define VEKDNS_VERSION_COMMAS 1, 0, 0, 0
