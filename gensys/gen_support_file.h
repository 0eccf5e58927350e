// Support mask read from a two-dimensional image file: the "file <name>"
// form of the support description.
#pragma once

// text is the description from its word "file" on ("file mask.pgm"). A name
// that does not exist as written is looked for beside ref_file (the file the
// description came from), when one is given. The file must hold an nx by ny
// image; its samples become the mask bytes. *count (if given) receives the
// sum of the mask bytes. Reports as "gen-support".
int gen_support_file(unsigned char* mask, int* count, const char* text, int nx, int ny, const char* ref_file,
                     int chat);
