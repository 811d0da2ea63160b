#pragma once

#include <QString>

#include <optional>

// What a server adds to a failed reply, directly after the command result, to say why:
//   <failure code="not_empty">directory not empty</failure>
//   <failure code="too_large" limit="2097152" setting="upload_max_filesize">...</failure>
// a stable code, the server's own words (XML-escaped) and, for an upload over the host's limit,
// the limit in bytes and the setting that sets it. Servers that predate it send nothing there.
struct ServerFailure
{
    QString code;
    QString text;
    qint64 limit = -1; // bytes; -1 when the reply names none
    QString setting;

    // The element at position in text, after white space only; none when something else is there.
    static std::optional<ServerFailure> readAt(const QString& text, qsizetype position);

    // The cause in words for the user: ours (translated) for the codes we know, else the
    // server's own text.
    QString describe() const;
    // The upload limit in words: "the host accepts uploads up to 2 MiB (upload_max_filesize)".
    static QString describeLimit(qint64 limit, const QString& setting);
    // A size in MiB as a person reads it, to one decimal: "2", "7.9". A limit is rounded down,
    // a file's size up, so that a file over a limit never reads as its equal.
    static QString mebibytes(qint64 bytes, bool roundUp = false);
};

// What a successful login's reply adds, directly after the command result, when the host
// limits uploads: <upload_limit setting="upload_max_filesize">2097152</upload_limit>.
struct UploadLimit
{
    qint64 bytes = -1;
    QString setting;

    static std::optional<UploadLimit> readAt(const QString& text, qsizetype position);
};
