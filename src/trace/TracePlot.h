#pragma once

#include <QString>
#include <QStringList>

class TraceReader;

// Draws a trace: for each drive a page with its recorded numbers against time as
// steps (each in its own panel, with its unit), the status bits that changed as lanes
// that are filled while the bit is set, and every event marked on the time axis.
// `picture` ending in .png gives one PNG (PICTURE-DRIVE.png per drive when there are
// several), ending in .pdf one PDF with a page per drive. `drives` limits the drives
// (names as the trace writes them); all when empty. The files written go to
// `written`; false with `why` when nothing could be drawn or written. Reads the file
// twice, keeping no more than a few values per pixel column. Throws TraceFileError.
bool plotTrace(TraceReader &reader, const QStringList &drives, const QString &picture,
               QStringList *written, QString *why);
