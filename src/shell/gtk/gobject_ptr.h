#pragma once
// Owning pointer for GObject instances: unref on destruction, never by hand.
#include <glib-object.h>

#include <memory>

namespace saklavar::shell::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

} // namespace saklavar::shell::gtk
