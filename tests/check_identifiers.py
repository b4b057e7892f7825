"""python3 check_identifiers.py SOURCE: every row of the table of identifiers
(host/identifiers.hpp, read as the package reads it) is documented where a
user looks it up, with the Python class the table gives it:

- README.md and doc/limits.md: a table row that holds the identifier and
  its class, each in backticks;
- the help text (the leading comment block) of toolbox/MODULE.m, or of
  toolbox/spikefold.m for the "spikefold" identifiers;
- the Raises entry (errors) or the Warns entry (warnings) of that class in
  the function's docstring, or the package's for the "spikefold" ones.

And nothing bypasses the table: every "module:reason" written in the
modules, the bindings and python/spikefold/_api.py is a row of it, each
warning has a category of its own, and _PYTHON_TEXTS names only rows.
"""

import ast
import importlib.util
import pathlib
import re
import sys

IDENTIFIER = re.compile(r'"([a-z]+:[A-Za-z]+)"')
SECTION = re.compile(r"^(Raises|Warns)\n-{3,}\n(.*?)(?=^[^\n]+\n-{3,}\n|\Z)", re.M | re.S)
ENTRY = re.compile(r"^(\w+)\n(.*?)(?=^\w+\n|\Z)", re.M | re.S)


def load_errors(source):
    found = importlib.util.spec_from_file_location(
        "spikefold_errors", source / "python" / "spikefold" / "_errors.py")
    errors = importlib.util.module_from_spec(found)
    found.loader.exec_module(errors)
    return errors


def written(source):
    """The identifiers written in the code, outside comments."""
    files = sorted((source / "modules").glob("*.cpp")) + sorted((source / "host").glob("*.[ch]pp"))
    found = set()
    for path in files:
        if path.name != "identifiers.hpp":
            found |= set(IDENTIFIER.findall(re.sub(r"//[^\n]*", "", path.read_text("utf-8"))))
    api = source / "python" / "spikefold" / "_api.py"
    return found | set(IDENTIFIER.findall(re.sub(r"#[^\n]*", "", api.read_text("utf-8"))))


def help_text(path):
    """The leading comment block of a help file."""
    text = path.read_text(encoding="utf-8") if path.exists() else ""
    block = re.search(r"^(?:%[^\n]*\n)+", text, re.M)
    return block.group(0) if block else ""


def entries(docstring):
    """{(section, class name): its entry's text} of a docstring."""
    found = {}
    for section, body in SECTION.findall(docstring or ""):
        for name, text in ENTRY.findall(body):
            found[(section, name)] = text
    return found


def docstrings(source):
    """{module name or "spikefold": the entries of its docstring}."""
    package = source / "python" / "spikefold"
    api = ast.parse((package / "_api.py").read_text(encoding="utf-8"))
    found = {node.name: entries(ast.get_docstring(node)) for node in api.body
             if isinstance(node, ast.FunctionDef) and not node.name.startswith("_")}
    init = ast.parse((package / "__init__.py").read_text(encoding="utf-8"))
    found["spikefold"] = entries(ast.get_docstring(init))
    return found


def main():
    source = pathlib.Path(sys.argv[1])
    try:  # a row outside the grammar, or a class _errors.py lacks
        errors = load_errors(source)
        rows = errors.read_table(source / "host" / "identifiers.hpp")
    except ValueError as refused:
        sys.exit(f"identifiers not documented:\n{refused}")
    known = {identifier for _, identifier, _, _ in rows}
    tables = {name: [line for line in (source / name).read_text("utf-8").splitlines()
                     if line.startswith("|")] for name in ("README.md", "doc/limits.md")}
    texts = docstrings(source)
    missing = [f"{identifier}: raised in the code, not a row of host/identifiers.hpp"
               for identifier in sorted(written(source) - known)]
    missing += [f"{identifier}: a Python text in _errors.py, not a row of host/identifiers.hpp"
                for identifier in sorted(set(errors._PYTHON_TEXTS) - known)]
    categories = [cls for kind, _, cls, _ in rows if kind == "WARNING"]
    for kind, identifier, cls, _ in rows:
        module = identifier.partition(":")[0]
        if kind == "WARNING" and categories.count(cls) > 1:
            missing.append(f"{identifier}: its category {cls} is another warning's too")
        for name, lines in tables.items():
            if not any(f"`{identifier}`" in line and f"`{cls}`" in line for line in lines):
                missing.append(f"{identifier}: no table row of {name} names it with `{cls}`")
        if not re.search(rf"\b{re.escape(identifier)}\b",
                         help_text(source / "toolbox" / f"{module}.m")):
            missing.append(f"{identifier}: not in the help text of toolbox/{module}.m")
        section = "Warns" if kind == "WARNING" else "Raises"
        if f"``{identifier}``" not in texts.get(module, {}).get((section, cls), ""):
            where = "the package's docstring" if module == "spikefold" else f"{module}'s docstring"
            missing.append(f"{identifier}: not in the {section} entry {cls} of {where}")
    if missing:
        sys.exit("\n".join(["identifiers not documented:"] + missing))
    for kind, identifier, cls, _ in rows:
        print(f"{identifier}: {kind}, {cls}")
    print(f"{len(rows)} identifiers of host/identifiers.hpp documented in README.md, "
          f"doc/limits.md, the help files and the docstrings, each with its Python class")


if __name__ == "__main__":
    main()
