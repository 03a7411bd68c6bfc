/*
 * Reads a question file whole and hands back its bytes or the error.
 */
#include "fileRead.h"

#include <QFile>

#include "readFile.h"

FileRead readWholeFile(const QString& path) {
    Result<std::string> read = readQuestionFile(QFile::encodeName(path).toStdString());
    return {std::move(read.value), QString::fromStdString(read.error)};
}
