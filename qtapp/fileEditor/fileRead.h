#pragma once

#include <QString>
#include <string>

// A whole file read at once, or why it could not be read.
struct FileRead {
    std::string bytes;
    QString error; // empty when `bytes` holds the file
};

// Reads a regular file of at most 64 MiB with one read, as vantle-check does
// (readFile.h). A FIFO, a device or a directory is refused, never opened.
FileRead readWholeFile(const QString& path);
