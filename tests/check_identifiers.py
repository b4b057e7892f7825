"""python3 check_identifiers.py SOURCE: every "module:reason" identifier that
the modules (modules/*.cpp), the bindings (host/) and the Python functions
(python/spikefold/_api.py, errors of their own such as
pulsesum:spindsHasUnits) raise is documented where a user looks it up, with the Python class it is
raised as:

- README.md and doc/limits.md: a table row that holds the identifier and
  its Python class, each in backticks;
- the module's help file (toolbox/MODULE.m, toolbox/spikefold.m for the
  "spikefold" identifiers of every module): its help text, the leading
  comment block;
- the Python docstrings: the Raises or Warns section of the function's
  docstring (the package's for the "spikefold" identifiers), in the entry
  of its class.

The class is the one python/spikefold/_errors.py gives the identifier: an
error's exception (_error), a warning's category, which must be a category
of its own (_CATEGORIES). A warning is an identifier given to a warning call
(warnWithId, or a helper whose name starts with warn); any other is an error.
"""

import ast
import importlib.util
import pathlib
import re
import sys

IDENTIFIER = re.compile(r'"([a-z]+:[A-Za-z]+)"')


def raised(source):
    """{identifier: is_warning} for every identifier in the C++ sources and
    the Python package."""
    found = {}
    files = sorted((source / "modules").glob("*.cpp")) + sorted((source / "host").glob("*.[ch]pp"))
    for path in files:
        text = path.read_text(encoding="utf-8")
        # Comments only describe identifiers.
        code = re.sub(r"//[^\n]*", "", text)
        for match in IDENTIFIER.finditer(code):
            # The statement up to the identifier: from the last ; { or }.
            start = max(code.rfind(c, 0, match.start()) for c in ";{}")
            statement = code[start + 1:match.start()]
            warning = re.search(r"\bwarn\w*\s*\(", statement) is not None
            identifier = match.group(1)
            if found.get(identifier, warning) != warning:
                sys.exit(f"{identifier} is raised both as an error and as a warning")
            found[identifier] = warning
    # The package's own errors of the three functions: every identifier
    # written in the code of _api.py (the thread count's are documented
    # with spikefold_threads).
    for path in [source / "python" / "spikefold" / "_api.py"]:
        code = re.sub(r"#[^\n]*", "", path.read_text(encoding="utf-8"))
        for match in IDENTIFIER.finditer(code):
            if found.get(match.group(1)):
                sys.exit(f"{match.group(1)} is raised both as an error and as a warning")
            found[match.group(1)] = False
    return found


def python_classes(source, identifiers):
    """{identifier: the name of its Python class}."""
    found = importlib.util.spec_from_file_location(
        "spikefold_errors", source / "python" / "spikefold" / "_errors.py")
    errors = importlib.util.module_from_spec(found)
    found.loader.exec_module(errors)
    classes = {}
    for identifier, warning in identifiers.items():
        if warning:
            category = errors._CATEGORIES.get(identifier)
            classes[identifier] = category.__name__ if category else None
        else:
            classes[identifier] = type(errors._error(identifier, "text")).__name__
    return classes


def table_rows(path):
    return [line for line in path.read_text(encoding="utf-8").splitlines()
            if line.startswith("|")]


def help_text(path):
    """The leading comment block of a help file."""
    lines = []
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("%"):
            lines.append(line[1:])
        elif lines:
            break
    return "\n".join(lines)


def docstring_entries(docstring):
    """{class name: its entry's text} of the Raises and Warns sections of a
    NumPy-style docstring."""
    entries = {}
    lines = (docstring or "").expandtabs().splitlines()
    section = None
    name = None
    for i, line in enumerate(lines):
        if i + 1 < len(lines) and re.fullmatch(r"\s*-{3,}", lines[i + 1]):
            section = line.strip()
            name = None
            continue
        if re.fullmatch(r"\s*-{3,}", line) or section not in ("Raises", "Warns"):
            continue
        if re.fullmatch(r"\w+", line):
            name = line.strip()
            entries.setdefault(name, "")
        elif name is not None:
            entries[name] += line + "\n"
    return entries


def docstrings(source):
    """{module name or "spikefold": the docstring that documents its identifiers}."""
    package = source / "python" / "spikefold"
    api = ast.parse((package / "_api.py").read_text(encoding="utf-8"))
    found = {node.name: ast.get_docstring(node) for node in api.body
             if isinstance(node, ast.FunctionDef) and not node.name.startswith("_")}
    found["spikefold"] = ast.get_docstring(ast.parse((package / "__init__.py").read_text(
        encoding="utf-8")))
    return found


def main():
    source = pathlib.Path(sys.argv[1])
    identifiers = raised(source)
    if not identifiers:
        sys.exit("no identifier found in modules/ and host/")
    classes = python_classes(source, identifiers)
    readme = table_rows(source / "README.md")
    limits = table_rows(source / "doc" / "limits.md")
    texts = docstrings(source)
    missing = []
    for identifier, warning in sorted(identifiers.items()):
        module = identifier.partition(":")[0]
        kind = "warning" if warning else "error"
        cls = classes[identifier]
        if cls is None or cls == "SpikefoldWarning":
            missing.append(f"{identifier}: the warning has no category of its own in _errors.py")
            continue
        for name, rows in (("README.md", readme), ("doc/limits.md", limits)):
            if not any(f"`{identifier}`" in row and f"`{cls}`" in row for row in rows):
                missing.append(f"{identifier}: no table row of {name} names it with `{cls}`")
        help_file = source / "toolbox" / f"{module}.m"
        if not help_file.exists() or not re.search(rf"\b{re.escape(identifier)}\b",
                                                   help_text(help_file)):
            missing.append(f"{identifier}: not in the help text of toolbox/{module}.m")
        entries = docstring_entries(texts.get(module))
        section = "Warns" if warning else "Raises"
        if f"``{identifier}``" not in entries.get(cls, ""):
            where = "the package's docstring" if module == "spikefold" else f"{module}'s docstring"
            missing.append(f"{identifier}: not in the {section} entry {cls} of {where}")
        print(f"{identifier}: {kind}, {cls}")
    if missing:
        sys.exit("\n".join(["identifiers not documented:"] + missing))
    print(f"{len(identifiers)} identifiers documented in README.md, doc/limits.md, the help "
          f"files and the docstrings, each with its Python class")


if __name__ == "__main__":
    main()
