#!/usr/bin/env python3
"""Writes the hostile packages the converter must refuse or get through quickly, into a
folder (default: a fresh folder under /tmp), and prints their paths:

  bomb.docx          word/document.xml inflates to 2 GiB from about 2 MB (packed 1000 to 1)
  understated.docx   word/document.xml declares 4 KiB and inflates to 512 MiB
  unreferenced.docx  a one-line document carrying 40 parts of 6 MiB that nothing refers to
                     (within the unpacked-size limit, so it is converted)
  plain.docx         the same one-line document alone, for comparison

Nothing is stored in the repository: the inputs are made here, in seconds.
"""
import os
import random
import struct
import sys
import tempfile
import zipfile
import zlib

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '</Types>')
PACKAGE_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
    'officeDocument" Target="word/document.xml"/></Relationships>')
DOCUMENT_HEAD = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                 '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">')
DOCUMENT_BODY = '<w:body><w:p><w:r><w:t>One line of text.</w:t></w:r></w:p></w:body></w:document>'
CHUNK = 16 << 20


def start(path):
    z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=1)
    z.writestr('[Content_Types].xml', CONTENT_TYPES)
    z.writestr('_rels/.rels', PACKAGE_RELS)
    return z


def padded_document(z, padding, zip64=False):
    info = zipfile.ZipInfo('word/document.xml', (1980, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    with z.open(info, 'w', force_zip64=zip64) as out:
        out.write(DOCUMENT_HEAD.encode() + b'<!--')
        block = b'a' * CHUNK
        left = padding
        while left > 0:
            out.write(block[:min(left, CHUNK)])
            left -= CHUNK
        out.write(b'-->' + DOCUMENT_BODY.encode())


def understate(path, name, declared):
    """Makes the package declare `declared` bytes for entry `name` (local header and
    central directory), whatever it inflates to."""
    data = bytearray(open(path, 'rb').read())
    needle = name.encode()
    at = data.find(needle)
    while at >= 0:
        if data[at - 30:at - 26] == b'PK\x03\x04':
            struct.pack_into('<I', data, at - 30 + 22, declared)
        elif data[at - 46:at - 42] == b'PK\x01\x02':
            struct.pack_into('<I', data, at - 46 + 24, declared)
        at = data.find(needle, at + 1)
    open(path, 'wb').write(data)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix='vellumcast-hostile-')
    os.makedirs(folder, exist_ok=True)

    bomb = os.path.join(folder, 'bomb.docx')
    with start(bomb) as z:
        padded_document(z, 2 << 30, zip64=True)

    understated = os.path.join(folder, 'understated.docx')
    with start(understated) as z:
        padded_document(z, 512 << 20)
    understate(understated, 'word/document.xml', 4096)

    words = [w.encode() for w in 'alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi '
             'omicron pi rho sigma tau upsilon phi chi psi omega'.split()]
    rng = random.Random(8)
    text = b' '.join(rng.choice(words) for _ in range(1 << 20))
    part = (b'<w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:p><w:r><w:t>' +
            (text * 2)[:6 << 20] + b'</w:t></w:r></w:p></w:hdr>')
    for name, extra in (('plain.docx', 0), ('unreferenced.docx', 40)):
        path = os.path.join(folder, name)
        with start(path) as z:
            z.writestr('word/document.xml', DOCUMENT_HEAD + DOCUMENT_BODY)
            for i in range(extra):
                z.writestr('word/extra%d.xml' % (i + 1), part)

    for name in ('bomb.docx', 'understated.docx', 'unreferenced.docx', 'plain.docx'):
        path = os.path.join(folder, name)
        print('%s (%.1f MB)' % (path, os.path.getsize(path) / 1e6))


if __name__ == '__main__':
    main()
