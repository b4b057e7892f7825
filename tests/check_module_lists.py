"""python3 check_module_lists.py SOURCE: every hand-written place that lists
the modules lists exactly those of the manifest (mex_build.txt's "modules",
read by the Python build backend's reader), each failure naming the module
and the file, and where a line can be made from the module's help, the line
to write:

- toolbox/NAME.m, each module's help file, starts with its summary line
  (H1): "%NAME Summary.";
- toolbox/Contents.m, under "Functions": one line per module, in the
  manifest's order and no other, "%   NAME<blanks>- " and the summary;
- toolbox/spikefold.m, under "Functions": an entry per module, in the
  manifest's order and no other, its text (wrapped over lines) the summary;
- README.md: a row of the table of functions whose first cell calls
  NAME(...), and a row of the table of errors whose first cell is `NAME`;
- python/spikefold/_api.py: the module's function, def NAME(...);
- python/spikefold/__init__.pyi: its stub, def NAME(...);
- python/spikefold/__init__.py: the package's docstring lists NAME(...).

The lists made from the manifest at build time (the Octave package's index,
the Python package's _modules.py, the tests' lists) need no check here.
"""

import ast
import importlib.util
import pathlib
import re
import sys

SUMMARY = re.compile(r"%([A-Z][A-Z0-9_]*) (.+)")


def section(lines, heading, indent):
    """The lines of the comment section under heading (a line "%" + indent
    + heading) up to the next blank comment line."""
    start = lines.index(f"%{indent}{heading}") + 1
    end = start
    while end < len(lines) and lines[end].strip() not in ("%", ""):
        end += 1
    return lines[start:end]


def entries(lines, indent):
    """(name, text) of each entry of a list in a comment section: a line
    "%" + indent + "name  - text", continued by deeper-indented lines."""
    found = []
    for line in lines:
        entry = re.fullmatch(rf"%{indent}([A-Za-z_][A-Za-z0-9_]*) +- (.*)", line)
        if entry:
            found.append([entry.group(1), entry.group(2)])
        elif found and re.fullmatch(rf"%{indent} +\S.*", line):
            found[-1][1] += " " + line[1:].strip()
        else:
            found.append([None, line])
    return [tuple(e) for e in found]


def check_order(failures, where, listed, modules):
    """The names listed are the modules, in the manifest's order."""
    for module in modules:
        if module not in listed:
            failures.append(f"{where} does not list the module {module}")
    for name in listed:
        if name not in modules:
            failures.append(f"{where} lists {name}, which is not a module of the manifest")
    if set(listed) == set(modules) and listed != modules:
        failures.append(f"{where} lists the modules as {listed}, not in the manifest's order "
                        f"{modules}")


def table_rows(text, header):
    """The first cells of the rows of the Markdown table whose header row
    starts with header."""
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith(header))
    cells = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells.append(line.split("|")[1].strip())
    return cells


def functions_of(path):
    """The names of the functions a Python file defines at its top level."""
    tree = ast.parse(path.read_text(encoding="utf-8"))
    return {n.name for n in tree.body if isinstance(n, ast.FunctionDef)}


def main(source):
    source = pathlib.Path(source)
    # The tree's own reader of the manifest, the build backend's, loaded
    # from its file without writing bytecode into the tree.
    sys.dont_write_bytecode = True
    found = importlib.util.spec_from_file_location("spikefold_backend",
                                                   source / "python" / "spikefold_backend.py")
    backend = importlib.util.module_from_spec(found)
    found.loader.exec_module(backend)
    modules = backend._manifest(source / "mex_build.txt")["modules"]
    failures = []

    summaries = {}
    for module in modules:
        help_file = source / "toolbox" / f"{module}.m"
        if not help_file.is_file():
            failures.append(f"the module {module} has no help file toolbox/{module}.m")
            continue
        first = help_file.read_text(encoding="utf-8").splitlines()[0]
        h1 = SUMMARY.fullmatch(first)
        if h1 is None or h1.group(1) != module.upper():
            failures.append(f"toolbox/{module}.m does not start with its summary line "
                            f"%{module.upper()} Summary.: {first}")
            continue
        summaries[module] = h1.group(2)

    contents = (source / "toolbox" / "Contents.m").read_text(encoding="utf-8").splitlines()
    listed = entries(section(contents, "Functions", " "), "   ")
    check_order(failures, "toolbox/Contents.m, under Functions", [n for n, _ in listed if n],
                modules)
    for name, text in listed:
        if name in summaries and text != summaries[name]:
            failures.append(f"toolbox/Contents.m, under Functions: the line of {name} is not its "
                            f"summary line; write: %   {name:<19}- {summaries[name]}")
    for module in modules:
        if module in summaries and module not in [n for n, _ in listed]:
            failures.append(f"toolbox/Contents.m, under Functions, add: "
                            f"%   {module:<19}- {summaries[module]}")

    toolbox = (source / "toolbox" / "spikefold.m").read_text(encoding="utf-8").splitlines()
    listed = entries(section(toolbox, "Functions", "   "), "     ")
    check_order(failures, "toolbox/spikefold.m, under Functions", [n for n, _ in listed if n],
                modules)
    for name, text in listed:
        if name in summaries and text != summaries[name]:
            failures.append(f"toolbox/spikefold.m, under Functions: the entry of {name} is not "
                            f"its summary line, {summaries[name]}")

    readme = (source / "README.md").read_text(encoding="utf-8")
    calls = table_rows(readme, "| function | what it does |")
    errors = table_rows(readme, "| function | Python class |")
    for module in modules:
        if not any(re.search(rf"(^|[ `=])({module})\(", cell) for cell in calls):
            failures.append(f"README.md: the table of functions has no row for {module} "
                            f"(a first cell that calls {module}(...))")
        if f"`{module}`" not in errors:
            failures.append(f"README.md: the table of errors has no row for {module} "
                            f"(a first cell `{module}`)")

    package = source / "python" / "spikefold"
    wrappers = functions_of(package / "_api.py")
    stubs = functions_of(package / "__init__.pyi")
    docstring = ast.get_docstring(ast.parse((package / "__init__.py").read_text(encoding="utf-8")))
    for module in modules:
        if module not in wrappers:
            failures.append(f"python/spikefold/_api.py has no function {module}, the module's "
                            f"wrapper")
        if module not in stubs:
            failures.append(f"python/spikefold/__init__.pyi has no stub def {module}(...)")
        if not re.search(rf"^    {module}\(", docstring or "", re.MULTILINE):
            failures.append(f"python/spikefold/__init__.py: the package's docstring does not "
                            f"list {module}(...)")

    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} places do not list the manifest's modules {modules}")
        return 1
    print(f"every list of the modules holds the manifest's: {' '.join(modules)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
