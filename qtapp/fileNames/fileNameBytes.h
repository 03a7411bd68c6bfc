#pragma once

#include <QString>

// File names are bytes, and not every name is valid UTF-8. Qt reads names
// with the locale's codec and leaves out of every listing a name that codec
// cannot decode; with a UTF-8 locale that hides such files. This puts in its
// place a codec that is UTF-8 wherever the bytes are, and keeps each byte that
// is not as a character of its own (U+DC80 to U+DCFF, as Python's
// surrogateescape does), so QFile::decodeName and QFile::encodeName give the
// same bytes back. Other locales' codecs decode every byte and stay. Safe to
// call more than once; before any file name is read.
void keepFileNameBytes();

// `name` for the eye: the characters that stand for single bytes shown as
// U+FFFD, as a UTF-8 reader shows them.
QString shownFileName(QString name);
