"""Little-endian fields of the files the tools read: the one reader for Python.

    unpack("IiiHH", data, offset)  -> the fields at offset, in struct's codes
"""
import struct


def unpack(fields, data, offset=0):
    """The little-endian fields at offset of data; struct.error if they run past its end."""
    return struct.unpack_from("<" + fields, data, offset)
