#pragma once

// ZIP archives made at test time (libarchive's writer): files, folders, links and any entry
// name, including the hostile ones an update package must be refused for.

#include <QByteArray>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

namespace zelvani::testzip {

struct Entry {
    enum Kind { File, Folder, Link, Device };
    QString name;
    QByteArray data;     // File: the content; Link: the target
    Kind kind = File;
    int mode = 0644;
};

inline Entry file(QString name, QByteArray data, int mode = 0644) { return {std::move(name), std::move(data), Entry::File, mode}; }
inline Entry folder(QString name) { return {std::move(name), {}, Entry::Folder, 0755}; }
inline Entry link(QString name, QByteArray target) { return {std::move(name), std::move(target), Entry::Link, 0777}; }
// libarchive writes no devices: a file entry whose stored mode is turned into a character device.
inline Entry device(QString name) { return {std::move(name), {}, Entry::Device, 0644}; }

inline QByteArray make(const QList<Entry> &entries)
{
    QByteArray out(1 << 20, Qt::Uninitialized);
    size_t used = 0;
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    for (const Entry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        switch (e.kind) {
        case Entry::File:
        case Entry::Device:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, e.data.size());
            break;
        case Entry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Entry::Link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.data.constData());
            break;
        }
        archive_entry_set_perm(entry, mode_t(e.mode));
        archive_write_header(a, entry);
        if (e.kind == Entry::File && !e.data.isEmpty())
            archive_write_data(a, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    // Central directory records: signature, then the name's length at 28 and the external
    // attributes (the Unix mode in the upper half) at 38, the name at 46.
    for (const Entry &e : entries) {
        if (e.kind != Entry::Device)
            continue;
        const QByteArray name = e.name.toUtf8();
        for (qsizetype at = out.indexOf("PK\x01\x02"); at >= 0; at = out.indexOf("PK\x01\x02", at + 4)) {
            const int nameLength = uchar(out[at + 28]) | (uchar(out[at + 29]) << 8);
            if (out.mid(at + 46, nameLength) != name)
                continue;
            const quint32 attributes = quint32(0020644) << 16;
            for (int i = 0; i < 4; ++i)
                out[at + 38 + i] = char((attributes >> (8 * i)) & 0xff);
        }
    }
    return out;
}

} // namespace zelvani::testzip
