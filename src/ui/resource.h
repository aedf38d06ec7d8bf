// Resource identifiers, shared by VekDns.rc and the code.
#pragma once

#define IDI_WINDOW 1
#define IDI_BROWSE 2

#define IDC_FRAME1 101
#define IDC_CMDEXAMINAR 102
#define IDC_LBLPATH 103
