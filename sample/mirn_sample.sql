-- Sample component database of the mirn system: the throughput reference files of the KVT
-- instrument and the components they describe. Dates are ISO text "YYYY-MM-DD HH:MM:SS".
create table fluxcalc_file (
    file_name varchar(64) not null,
    useafter_date datetime not null,
    general_availability_date datetime,
    reference_file_type varchar(20) not null,
    reject_flag char(1) not null,
    comment text
);
create unique index fluxcalc_file_i on fluxcalc_file (file_name);

create table fluxcalc_row (
    file_name varchar(64) not null,
    compname varchar(30) not null
);
create unique index fluxcalc_row_i on fluxcalc_row (file_name, compname);

-- Written by the database library when one of its batches is chosen as a deadlock victim.
create table qrel_deadlock (
    date_time varchar(30),
    module varchar(100),
    cmd int,
    relname varchar(30),
    dbuser varchar(30),
    node varchar(30),
    dead_retry int
);

insert into fluxcalc_file values
 ('OTA_001_THR.FITS',        '1995-01-01 00:00:00', '1995-02-10 09:30:00', 'THROUGHPUT', 'N', 'Telescope assembly from the ground calibration'),
 ('OTA_002_THR.FITS',        '1999-06-01 00:00:00', '1999-06-20 14:05:00', 'THROUGHPUT', 'N', 'Telescope assembly after the 1999 mirror cleaning'),
 ('KVT_F555W_001_THR.FITS',  '1996-02-01 00:00:00', '1996-03-01 12:00:00', 'THROUGHPUT', 'N', 'F555W   filter, ground measurement'),
 ('KVT_F555W_002_THR.FITS',  '2000-01-15 00:00:00', '2000-04-01 12:00:00', 'THROUGHPUT', 'N', 'F555W filter, in-flight correction of the red wing'),
 ('KVT_F555W_003_THR.FITS',  '2001-07-01 00:00:00', '2001-07-15 10:00:00', 'THROUGHPUT', 'Y', 'Rejected: wrong wavelength grid'),
 ('KVT_F555W_001_FLT.FITS',  '1996-02-01 00:00:00', '1996-03-01 12:00:00', 'FLATFIELD',  'N', 'F555W flat field'),
 ('KVT_F814W_001_THR.FITS',  '1996-02-01 00:00:00', '1996-03-01 12:00:00', 'THROUGHPUT', 'N', 'F814W filter, ground measurement'),
 ('KVT_F814W_002_THR.FITS',  '2002-11-20 06:00:00', '2002-12-02 08:15:00', 'THROUGHPUT', 'N', 'F814W filter, in-flight recalibration'),
 ('KVT_CLEAR_001_THR.FITS',  '1996-02-01 00:00:00', '1996-03-01 12:00:00', 'THROUGHPUT', 'N', NULL),
 ('KVT_CCD_001_THR.FITS',    '1996-02-01 00:00:00', '1996-03-01 12:00:00', 'THROUGHPUT', 'N', 'CCD quantum efficiency, ground'),
 ('KVT_CCD_002_THR.FITS',    '2003-05-05 00:00:00', '2003-05-20 09:05:00', 'THROUGHPUT', 'N', 'CCD quantum efficiency, warm side'),
 ('KVT_CCD_002B_THR.FITS',   '2003-05-05 00:00:00', '2003-05-20 09:05:00', 'THROUGHPUT', 'N', 'CCD quantum efficiency, cold side');

insert into fluxcalc_row values
 ('OTA_001_THR.FITS',       'OTA'),
 ('OTA_002_THR.FITS',       'OTA'),
 ('KVT_F555W_001_THR.FITS', 'KVT,F555W'),
 ('KVT_F555W_002_THR.FITS', 'KVT,F555W'),
 ('KVT_F555W_003_THR.FITS', 'KVT,F555W'),
 ('KVT_F555W_001_FLT.FITS', 'KVT,F555W'),
 ('KVT_F814W_001_THR.FITS', 'KVT,F814W'),
 ('KVT_F814W_002_THR.FITS', 'KVT,F814W'),
 ('KVT_CLEAR_001_THR.FITS', 'KVT,CLEAR'),
 ('KVT_CCD_001_THR.FITS',   'KVT,CCD'),
 ('KVT_CCD_002_THR.FITS',   'KVT,CCD'),
 ('KVT_CCD_002B_THR.FITS',  'KVT,CCD');
