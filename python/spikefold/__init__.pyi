import os
from typing import Any, ContextManager, Literal, Optional, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

_Real = Union[npt.ArrayLike, float, int]

_Array = npt.NDArray[np.float64]

@overload
def densify(
    x: _Real, nbns: _Real, *, positions: Literal[False] = False, axis: int = 0
) -> _Array: ...
@overload
def densify(
    x: _Real, nbns: _Real, *, positions: Literal[True], axis: int = 0
) -> Tuple[_Array, _Array]: ...
@overload
def densify(
    x: _Real, nbns: _Real, *, positions: bool, axis: int = 0
) -> Union[_Array, Tuple[_Array, _Array]]: ...
def pulsesum(
    spinds: _Real,
    h_currents: _Real,
    twin: _Real,
    weights: Optional[_Real] = None,
    *,
    axis: int = 0,
) -> _Array: ...
def slidedot(
    signal: _Real,
    kernel: _Real,
    mode: Literal["forward", "valid", "same", "full"] = "forward",
    *,
    axis: Optional[int] = None,
) -> _Array: ...
def get_num_threads() -> int: ...
def set_num_threads(n: Union[int, str, None]) -> None: ...
def num_threads(n: Union[int, str, None]) -> ContextManager[None]: ...
def selftest(file: Union[str, "os.PathLike[str]", None] = None, *, verbose: bool = False) -> bool: ...

class SpikefoldError(Exception):
    identifier: str
    message: str
    def __init__(self, identifier: str, message: str) -> None: ...

class SpikefoldTypeError(SpikefoldError, TypeError): ...
class SpikefoldValueError(SpikefoldError, ValueError): ...

class SpikefoldWarning(UserWarning):
    identifier: str

class FractionalFactorWarning(SpikefoldWarning): ...
class StoppedEarlyWarning(SpikefoldWarning):
    index: Optional[int]
    value: Optional[float]
    limit: Optional[int]
    left_out: Optional[int]

class SignalNotRowWarning(SpikefoldWarning): ...
class KernelNotRowWarning(SpikefoldWarning): ...
class XRowWarning(SpikefoldWarning): ...
class HCurrentsRowWarning(SpikefoldWarning): ...
class ComplexInputWarning(SpikefoldWarning): ...

__all__: list[str]
