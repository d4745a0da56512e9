#!/usr/bin/env python3
# Writes one random program on the table T (NAME C(10), AMT N(8,2), OK L)
# with two indexes to standard output: APPEND BLANK, REPLACE, GO, SKIP,
# SEEK, SET ORDER, DELETE, SET DELETED, COUNT, SUM, and walks in both
# orders at the end. The seed is the only argument.
import random, sys
r = random.Random(int(sys.argv[1]))
L = []
L.append('USE t EXCLUSIVE')
L.append('INDEX ON name TO tn')
L.append('INDEX ON amt TO ta')
L.append('USE t INDEX tn, ta')
names = ['AL','BO','CY','DI','ED','FLO','GUS','HAL','IVY','JO','K','LEE']
for _ in range(r.randint(20,60)):
    c = r.random()
    if c < 0.3:
        L.append('APPEND BLANK')
        L.append('REPLACE name WITH "%s", amt WITH %s, ok WITH %s' % (r.choice(names)+str(r.randint(0,99)), r.choice(['1','2.5','-3','100.25','0', str(r.randint(-500,500))]), r.choice(['.T.','.F.'])))
    elif c < 0.4:
        L.append('GO %s' % r.choice(['TOP','BOTTOM', str(r.randint(1,5))]))
    elif c < 0.5:
        L.append('SKIP %d' % r.choice([1,1,2,-1,3]))
    elif c < 0.6:
        L.append('REPLACE amt WITH amt + %d' % r.randint(-50,50))
    elif c < 0.65:
        L.append('REPLACE name WITH "%s"' % r.choice(names))
    elif c < 0.7:
        L.append('SET ORDER TO %d' % r.choice([0,1,2]))
    elif c < 0.75:
        L.append('SEEK "%s"' % r.choice(names)); L.append('? FOUND(), RECNO()')
    elif c < 0.8:
        L.append('DELETE')
    elif c < 0.85:
        L.append('SET DELETED %s' % r.choice(['ON','OFF']))
    elif c < 0.9:
        L.append('COUNT FOR amt > 0 TO n'); L.append('? n')
    elif c < 0.95:
        L.append('SUM amt TO s'); L.append('? s')
    else:
        L.append('? RECNO(), name, amt, ok, DELETED(), EOF(), BOF()')
L += ['SET DELETED OFF', 'SET ORDER TO 1', 'GO TOP', 'DO WHILE .NOT. EOF()', '  ? RECNO(), name, amt, ok, DELETED()', '  SKIP', 'ENDDO',
      'SET ORDER TO 2', 'GO BOTTOM', 'DO WHILE .NOT. BOF()', '  ? RECNO(), amt', '  SKIP -1', 'ENDDO', 'CLOSE DATABASES']
L = ['ON ERROR DO oops'] + L + ['RETURN', 'PROCEDURE oops', '? "err", ERROR()', 'RETURN']
print('\n'.join(L))
