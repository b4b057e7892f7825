

def twice(x):
    """Add every element of an array to itself: ``x + x``, each element the
    one rounded sum, as the compiled module twice computes it."""
    return _run(_COMPILED["twice"], (x,), (_COLUMN,), 0)
