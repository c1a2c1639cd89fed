#!/usr/bin/python3
"""Lists a .pld drawing file, read with struct alone: the header, the classes and the
objects (handle, class name, owner handle), one a line. An independent reader of the
container for the drawing-file tests."""
import struct
import sys

TAG_SIZES = {1: 1, 2: 1, 3: 2, 4: 2, 5: 4, 6: 4, 7: 1, 8: 8, 11: 16, 12: 24, 13: 16, 14: 24,
             15: 8, 16: 8, 17: 8, 18: 8}


def items(block):
    """The items of a block as (tag, value) pairs; strings and bytes decoded."""
    at, out = 0, []
    while at < len(block):
        tag = block[at]
        at += 1
        if tag in (9, 10):
            (n,) = struct.unpack_from('<I', block, at)
            value = block[at + 4:at + 4 + n]
            at += 4 + n
            out.append((tag, value.decode() if tag == 9 else value))
        else:
            size = TAG_SIZES[tag]
            fmt = {1: '<b', 2: '<B', 3: '<h', 4: '<H', 5: '<i', 6: '<I', 7: '<?', 8: '<d'}.get(tag)
            value = struct.unpack_from(fmt, block, at)[0] if fmt else block[at:at + size]
            at += size
            out.append((tag, value))
    return out


def main(path):
    data = open(path, 'rb').read()
    magic, container, version, seed = struct.unpack_from('<8sIIQ', data, 0)
    at = 24
    print(f'header {magic.decode()} {container} {version} {seed:X}')
    (n,) = struct.unpack_from('<I', data, at)
    at += 4 + n  # header variables
    (count,) = struct.unpack_from('<I', data, at)
    at += 4
    classes = []
    for index in range(count):
        (n,) = struct.unpack_from('<I', data, at)
        fields = [value for _, value in items(data[at + 4:at + 4 + n])]
        at += 4 + n
        classes.append(fields[0])
        print('class', index, '|'.join(map(str, fields)))
    (count,) = struct.unpack_from('<I', data, at)
    at += 4
    for _ in range(count):
        handle, index, owner, n = struct.unpack_from('<QIQI', data, at)
        at += 24 + n
        print(f'object {handle:X} {classes[index]} {owner:X}')
    if at != len(data):
        sys.exit(f'{len(data) - at} bytes after the objects')


if __name__ == '__main__':
    main(sys.argv[1])
