#!/usr/bin/python3
"""Writes the sample throughput tables of the KVT instrument as FITS binary tables under
<root>/thru/, with the throughput catalogue <root>/tools/data/thrucat.dat and the logical-name
dictionary <root>/tools/data/directory.dat that lead mkparttab to them.

Usage: make-sample-fits.py <sample root>

The tables are those of the sample database (sample/mirn_sample.sql) of type THROUGHPUT, named in
lower case as the tool looks them up.  Their columns vary the way real throughput files do: a
THROUGHPUT column, columns named after a component, and parameterised columns.
"""
import os
import sys

import numpy as np
from astropy.io import fits

# file name -> (description, [(column name, curve centre in Angstrom, width, peak)])
TABLES = {
    'ota_001_thr.fits': ('Telescope assembly, ground calibration', [('THROUGHPUT', 6000, 9000, 0.85)]),
    'ota_002_thr.fits': ('Telescope assembly after mirror cleaning', [('THROUGHPUT', 6000, 9000, 0.88)]),
    'kvt_f555w_001_thr.fits': ('F555W filter, ground', [('THROUGHPUT', 5400, 600, 0.90)]),
    'kvt_f555w_002_thr.fits': ('F555W filter, in flight', [('F555W', 5400, 620, 0.91), ('F814W', 8000, 700, 0.0)]),
    'kvt_f555w_003_thr.fits': ('F555W filter, wrong grid', [('THROUGHPUT', 5300, 600, 0.90)]),
    'kvt_f814w_001_thr.fits': ('F814W filter, ground', [('F814W', 8000, 700, 0.92)]),
    'kvt_f814w_002_thr.fits': ('F814W filter, in flight', [('F814W', 8020, 690, 0.93), ('F555W', 5400, 600, 0.0)]),
    'kvt_clear_001_thr.fits': ('Clear position', [('CLEAR#1', 6500, 20000, 0.99), ('CLEAR#2', 6500, 20000, 0.98)]),
    'kvt_ccd_001_thr.fits': ('CCD quantum efficiency, ground', [('CCD', 7000, 2500, 0.80)]),
    'kvt_ccd_002_thr.fits': ('CCD quantum efficiency, warm side', [('CCD_WARM', 7000, 2500, 0.78)]),
    'kvt_ccd_002b_thr.fits': ('CCD quantum efficiency, cold side', [('CCD_COLD', 7100, 2400, 0.82)]),
}

CATALOGUE = """# Throughput catalogue of the sample: a file-name pattern and the directory of its files.
# The first pattern that matches wins; the directory is put in front of the file name.
ota_*.fits otathru$
kvt_*_thr.fits kvtthru$
"""

# Relative translations are placed under the data root the tool runs with (MIRN_ROOT), so the root
# reads its own files wherever it is copied.
DICTIONARY = """# Logical names of the sample data root: name and translation (relative: under the data root).
thru thru/
otathru thru$ota/
kvtthru thru$kvt/
"""


def write_table(path, description, curves):
    wave = np.arange(3000.0, 11001.0, 100.0, dtype=np.float32)
    cols = [fits.Column(name='WAVELENGTH', format='E', unit='ANGSTROM', array=wave)]
    for name, centre, width, peak in curves:
        thr = (peak * np.exp(-0.5 * ((wave - centre) / width) ** 2)).astype(np.float32)
        err_name = name.replace('#', '_ERR#', 1) if '#' in name else name + '_ERR'
        if name == 'THROUGHPUT':
            err_name = 'ERROR'
        cols.append(fits.Column(name=name, format='E', unit='TRANSMISSION', array=thr))
        cols.append(fits.Column(name=err_name, format='E', unit='TRANSMISSION', array=(thr * 0.01).astype(np.float32)))
    table = fits.BinTableHDU.from_columns(cols)
    table.header['DESCRIP'] = description
    primary = fits.PrimaryHDU()
    primary.header['INSTRUME'] = 'KVT'
    primary.header['DBTABLE'] = 'FLUXCALC'
    fits.HDUList([primary, table]).writeto(path, overwrite=True)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write('usage: make-sample-fits.py <sample root>\n')
        return 2
    root = os.path.abspath(sys.argv[1])
    data = os.path.join(root, 'tools', 'data')
    os.makedirs(data, exist_ok=True)
    for sub in ('ota', 'kvt'):
        os.makedirs(os.path.join(root, 'thru', sub), exist_ok=True)
    for name, (description, curves) in TABLES.items():
        write_table(os.path.join(root, 'thru', name.split('_')[0], name), description, curves)
    with open(os.path.join(data, 'thrucat.dat'), 'w') as f:
        f.write(CATALOGUE)
    with open(os.path.join(data, 'directory.dat'), 'w') as f:
        f.write(DICTIONARY)
    print('sample throughput tables: %s/thru (%d files)' % (root, len(TABLES)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
