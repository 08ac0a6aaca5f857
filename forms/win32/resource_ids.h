#pragma once

// The identifiers the resource script and the forms share. Plain macros: windres reads this
// file too.

// Form templates, named after their units.
#define Rix1 100
#define Pasword 200
#define Dhelp 300
#define Dabout 400
#define Daut 500

#define MainMenu1 110

// Rix1
#define Edit1 101
#define Button1 102
#define ProgressBar1 103
#define N1 111
#define N5 112
#define N2 113
#define Vespra11Help1 114
#define N3 115
#define N4 116

// Pasword (its Edit1 is the main window's number as well: each form has its own controls)
#define Label1 201
#define Label2 202
#define Edit2 203

// Dhelp, Dabout and Daut; every OK button is IDOK, so Enter presses it.
#define Memo1 301
#define BitBtn1 1
