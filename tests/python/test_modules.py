"""The package's functions are the manifest's modules: the list the build
writes (_modules.py) is mex_build.txt's, each module is a function of
spikefold and of its __all__, and each calls its own compiled module
_NAME."""

import importlib

import pytest

import spikefold
from spikefold import _api, _modules

from conftest import manifest_modules

MANIFEST = manifest_modules()


def test_the_list_the_build_wrote_is_the_manifests():
    assert list(_modules.MODULES) == MANIFEST


@pytest.mark.parametrize("name", MANIFEST)
def test_each_module_is_a_function_of_the_package(name):
    assert name in spikefold.__all__
    assert getattr(spikefold, name) is getattr(_api, name)
    assert name in _api.__all__
    compiled = importlib.import_module(f"spikefold._{name}")
    assert _api._COMPILED[name] is compiled
    assert callable(compiled.call)


def test_the_package_exports_no_module_the_manifest_lacks():
    others = {"get_num_threads", "set_num_threads", "num_threads", "selftest", "__version__"}
    functions = {n for n in spikefold.__all__ if n[0].islower() and n not in others}
    assert functions == set(MANIFEST)
