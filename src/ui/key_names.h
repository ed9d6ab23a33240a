// key_names.h — the text a key is shown with in the controls menu: the window system's name,
// else a name of our own for the keys it leaves unnamed.
#pragma once

#include <cstddef>

// The window system's (localized) name of a window key code, or none for keys it does not name.
using KeyNameFunction = const char* (*)(int key);

// The app installs the window system's namer at start-up (the screens never call the window).
void key_names_install(KeyNameFunction name);

// Writes the key's text into out (cut to size − 1, at most 31 characters): the installed
// namer's name with a single letter in upper case, else our name of the key (Space, Left
// Shift, F5, Keypad 7, or the character of a printable key), else "Key %i".
void key_names_text(int key, char* out, size_t size);
