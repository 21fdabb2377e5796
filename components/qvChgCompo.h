#pragma once
// qvChgCompo: replaces a live component by a new instance of its class or of a descendant.

#include "Classes.h"

// Replaces AComponent by a new instance of NewClass and returns it (cast it to NewClass).
// The new instance takes AComponent's owner, its parent (when instances of NewClass have one),
// its stored properties (name included) and every event handler; AComponent is destroyed.
// NewClass must be AComponent's class or a descendant of it, and a class with parents only for
// a component that has one; otherwise EComponentError is raised and nothing changes.
// Errors while replacing propagate; a new instance already made stays with its owner.
TComponent* ChangeComponentClass(TComponent* AComponent, TComponentClass NewClass);
