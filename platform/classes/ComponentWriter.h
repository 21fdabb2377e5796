#pragma once
// Writes a component, as the root of a stream, in the form text format (detail/FormText_p.h):
// its class and name, every published property that is stored, readable, writable and not at
// its default, and then its children, as GetChildren gives them (a form writes what it owns).
//
// - Enumerations are written by key, Q_FLAG sets as [a, b], string lists as ( 'a' 'b' ), an
//   integer whose declared type has names (IntegerIdents.h) by name where it has one.
// - An owned object (a pointer to a TPersistent that is not a component, like a Font) is written
//   as its own non-default properties with dotted names: Font.Name = 'Tahoma'.
// - A component reference is written by name: the root's own name, the name of a component the
//   root owns, or Owner.Name for a component of another named owner; others are left out.
// - An event handler is written by its method name only when it is a method of the root;
//   a handler of any other object counts as default.
// A property of a type the format has no notation for raises EWriteError unless at its default.

class TComponent;
class TStream;

class TComponentWriter {
public:
    explicit TComponentWriter(TStream& Stream) : FStream(Stream) {}
    void WriteRootComponent(TComponent* Root);

private:
    TStream& FStream;
    static void SetWriting(TComponent* Component, bool Writing);
};
