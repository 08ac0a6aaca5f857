#pragma once

// The identifiers the resource script and the forms share, each the name of its form or
// control prefixed as resource ids are. Plain macros: windres reads this file too.

// Form templates, named after their units.
#define IDD_RIX1 100
#define IDD_PASWORD 200
#define IDD_DHELP 300
#define IDD_DABOUT 400
#define IDD_DAUT 500

#define IDR_MAINMENU1 110

// Rix1
#define IDC_EDIT1 101
#define IDC_BUTTON1 102
#define IDC_PROGRESSBAR1 103
#define IDM_N5 112
#define IDM_VESPRA11HELP1 114
#define IDM_N3 115
#define IDM_N4 116

// Pasword (its Edit1 is the main window's number as well: each form has its own controls)
#define IDC_LABEL1 201
#define IDC_LABEL2 202
#define IDC_EDIT2 203

// Dhelp, Dabout and Daut; every OK button is IDOK, so Enter presses it.
#define IDC_MEMO1 301
#define IDC_BITBTN1 IDOK
