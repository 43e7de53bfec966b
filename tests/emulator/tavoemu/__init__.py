"""Stand-in for the SMS service, used by the client's tests."""

# Registers the code page the client speaks, before anything converts a text.
from . import codepage  # noqa: F401
