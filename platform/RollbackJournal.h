#pragma once

#include <QByteArray>

namespace km5 {

// The record of a file's old content that a write in place keeps inside the
// file itself while it writes over it, so that a power cut or a kill at any
// moment leaves a file that reads as all old or all new.
//
// A write in place first appends, after the longer of the two contents and
// a run of NUL bytes, a record of the old bytes with their length and a
// checksum, and syncs it; then it writes the new content over the old (NUL
// bytes after it up to the old length), syncs, and cuts the file to the new
// length. While the record stands at the end of the file, the file stands for
// its old bytes, whatever part of the new content has reached the disk; a
// torn record (a power cut before its sync) leaves the old bytes untouched in
// front of it and is no more than padding. The record is made of 512-byte
// sectors that each start with a mark holding a NUL byte, so that no text
// file, and no sector of one, can look like it.
//
// Being inside the file, the record needs no other file, no name and no
// right on the folder, every hard link and every workstation's link sees it,
// and a reader finds it in the bytes it has read anyway.
class RollbackJournal {
public:
    enum class State {
        Text,    // no NUL byte: the bytes are the content
        Padded,  // the content, then NUL bytes and perhaps a torn record
        Journal, // a complete record: the content is the old bytes it keeps
        Foreign, // NUL bytes that no write of ours leaves: no INI text
    };

    // The content a file's bytes stand for; bytes becomes that content,
    // except for Foreign, which leaves them as they are.
    static State committed(QByteArray *bytes);

    // Where a write from oldSize to newSize bytes puts the record: past both
    // contents, on a page boundary, so that writing the new content never
    // touches a page of it.
    static qsizetype recordOffset(qsizetype oldSize, qsizetype newSize);
    // The record of old, to be written at a multiple of 512 bytes.
    static QByteArray record(const QByteArray &old);
};

} // namespace km5
