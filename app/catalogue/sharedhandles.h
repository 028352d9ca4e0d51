#pragma once

// Typed handles for the read-only data the home shell shares with its screens: each holds one
// shared pointer. Zelvani.Controls registers them as QML value types (sharedhandletypes.h), so a
// screen binds `library: shell.libraryValue` and the linter checks it. Equal handles point at the
// same object; a change always comes as a new one.

#include "epgguide.h"
#include "librarymodel.h"
#include "settingsstore.h"
#include "titleindex.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace zelvani {

class XtreamClient;

class LibraryHandle
{
    Q_GADGET
public:
    LibraryHandle() = default;
    LibraryHandle(LibraryPtr library) : ptr(std::move(library)) {}
    bool operator==(const LibraryHandle &) const = default;
    LibraryPtr ptr;
};

class GuideHandle
{
    Q_GADGET
public:
    GuideHandle() = default;
    GuideHandle(GuidePtr guide) : ptr(std::move(guide)) {}
    bool operator==(const GuideHandle &) const = default;
    GuidePtr ptr;
};

class XtreamClientHandle
{
    Q_GADGET
public:
    XtreamClientHandle() = default;
    XtreamClientHandle(std::shared_ptr<XtreamClient> client) : ptr(std::move(client)) {}
    bool operator==(const XtreamClientHandle &) const = default;
    std::shared_ptr<XtreamClient> ptr;
};

// A list of ids or names (the favourites, the pinned categories).
class StringListHandle
{
    Q_GADGET
public:
    StringListHandle() = default;
    StringListHandle(std::shared_ptr<const QStringList> list) : ptr(std::move(list)) {}
    bool operator==(const StringListHandle &) const = default;
    std::shared_ptr<const QStringList> ptr;
};

class CustomFilterListHandle
{
    Q_GADGET
public:
    CustomFilterListHandle() = default;
    CustomFilterListHandle(std::shared_ptr<const QList<CustomFilter>> filters) : ptr(std::move(filters)) {}
    bool operator==(const CustomFilterListHandle &) const = default;
    std::shared_ptr<const QList<CustomFilter>> ptr;
};

class TitleIndexHandle
{
    Q_GADGET
public:
    TitleIndexHandle() = default;
    TitleIndexHandle(TitleIndexPtr index) : ptr(std::move(index)) {}
    bool operator==(const TitleIndexHandle &) const = default;
    TitleIndexPtr ptr;
};

} // namespace zelvani
