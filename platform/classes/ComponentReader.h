#pragma once
// Reads a component stream in the form text format (detail/FormText_p.h) into a root component.
//
// Into an existing instance the stream's class is not checked (a descendant reads what its
// ancestor wrote); with no instance the root is created from the registered class the stream
// names, with no owner. In order:
// - the stored name is given to the root (a name another component of its owner bears raises
//   the component model's EComponentError); its properties are set in stream order;
// - each child block creates its registered class with the root as owner, gives it its name,
//   calls SetParentComponent with the enclosing component (a control takes its parent there),
//   then sets its properties and reads its own children;
// - event handlers are methods of the root, found by name; component references are resolved
//   by name once everything is read;
// - every component read is marked csLoading while read, and Loaded() is called on each at the
//   end, root first.
// Malformed text, an unknown class or property, or a value of the wrong kind raises EReadError
// with the line; errors raised by the components themselves propagate unchanged. Text is checked
// before anything is created; on any failure the children already created are destroyed (and a
// root created by the reader too). An existing instance keeps the properties set until then.

#include <QString>

class TComponent;
class TStream;

class TComponentReader {
public:
    explicit TComponentReader(TStream& Stream) : FStream(Stream) {}
    // Reads one root from the stream's position, which is left after it; returns the root.
    TComponent* ReadRootComponent(TComponent* Instance);

private:
    TStream& FStream;
    // Clears csLoading and csReading of a component whose reading failed.
    static void CancelLoading(TComponent* Component);
};

// Reads the stored layout at ResourcePath (a Qt resource such as ":/layouts/Unit1.layout") into
// Instance, as a form's constructor does. A missing resource raises EResNotFound.
void InitInheritedComponent(TComponent* Instance, const QString& ResourcePath);
