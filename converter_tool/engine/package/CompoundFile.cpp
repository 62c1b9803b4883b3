/*
 * Lists the top-level entry names of an OLE compound file through libgsf: the file is opened as a
 * stdio input, read as an MS-OLE container, and its children's names are gathered into a sorted
 * set, with libgsf failures turned into std::runtime_error.
 */
#include "CompoundFile.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <memory>
#include <mutex>

namespace vellumengine {

namespace {

// Deleter for unique_ptr that releases one GObject reference, skipping null.
template <typename T>
struct Unref {
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};

// Takes ownership of error: keeps its message, or otherwise when there is none, then frees it.
std::string message(GError* error, const char* otherwise)
{
    std::string text = error && error->message ? error->message : otherwise;
    if (error)
        g_error_free(error);
    return text;
}

} // namespace

std::set<std::string> compoundFileEntryNames(const std::string& path)
{
    static std::once_flag initialised;
    // gsf_init runs once per process, even with concurrent callers.
    std::call_once(initialised, [] { gsf_init(); });

    GError* error = nullptr;
    std::unique_ptr<GsfInput, Unref<GsfInput>> input(gsf_input_stdio_new(path.c_str(), &error));
    if (!input)
        throw std::runtime_error(message(error, "cannot read the file"));
    std::unique_ptr<GsfInfile, Unref<GsfInfile>> container(gsf_infile_msole_new(input.get(), &error));
    if (!container)
        throw std::runtime_error(message(error, "the container's structure is broken"));

    std::set<std::string> names;
    const int count = gsf_infile_num_children(container.get());
    for (int i = 0; i < count; ++i)
        if (const char* name = gsf_infile_name_by_index(container.get(), i))
            names.insert(name);
    return names;
}

} // namespace vellumengine
