-- The rows a new store starts with.

-- Options with their defaults. The Server row holds the secure service base; a store made
-- while TAVOSMS_WEBHOST is set gets that host instead of the default one.
INSERT INTO tblOpt (Title, Content) VALUES
    ('BtdAuto', '0'),
    ('Server', 'https://sms.example.net/SMSService'),
    ('HisBak', '0'),
    ('HisSave', '30'),
    ('RevSpace', '60'),
    ('BtdSend', '09:00:00'),
    ('BtdContent', ''),
    ('SmIsb', ''),
    ('InTil', '0');

-- Column definitions of the card table, in the order of its fields. The name and number
-- columns come first among the editable ones (the column editor relies on it).
INSERT INTO tblColDef (fldName, fldType, vwName, isHide, vwWidth, vwIco, tblName) VALUES
    ('ID',        2, '编号',     1, 600,  0, 'tblCdDat'),
    ('Name',      0, '姓名',     0, 1000, 0, 'tblCdDat'),
    ('CellPhone', 0, '手机号码', 0, 1800, 0, 'tblCdDat'),
    ('Sex',       0, '性别',     0, 600,  0, 'tblCdDat'),
    ('Birthday',  0, '生日',     0, 1300, 0, 'tblCdDat'),
    ('City',      0, '城市',     0, 1000, 0, 'tblCdDat'),
    ('Company',   0, '公司',     0, 2000, 0, 'tblCdDat'),
    ('Duty',      0, '职务',     0, 1800, 0, 'tblCdDat'),
    ('IDCard',    0, '身份证号', 0, 1800, 0, 'tblCdDat'),
    ('State',     0, '状态',     0, 1000, 0, 'tblCdDat'),
    ('Note',      0, '备注',     0, 3000, 0, 'tblCdDat'),
    ('Title',     0, '称呼',     1, 1000, 0, 'tblCdDat');

-- Column definitions of the phrase table: the text is the one shown column.
INSERT INTO tblColDef (fldName, fldType, vwName, isHide, vwWidth, vwIco, tblName) VALUES
    ('ID',      2, '编号',     1, 600,  0, 'tblDiction'),
    ('LBID',    2, '目录',     1, 600,  0, 'tblDiction'),
    ('Content', 0, '短语内容', 0, 6000, 1, 'tblDiction'),
    ('Note',    2, '备注',     1, 1000, 0, 'tblDiction');

-- Usage tips.
INSERT INTO tblVote (VtType, Title, Content) VALUES
    ('发送短信', '批量发送', '接收者号码可以在“输入号码”框中逐个输入，也可以一次粘贴多个号码，或用“导入号码”从文本文件或Excel表格导入；重复的号码只添加一次，退订或无效名片的号码不会添加。'),
    ('发送短信', '定时发送', '登录后勾选“定时发送”并选择发送日期和整点时间，短信随即提交给短信服务，由服务在设定的时间发出；提交的短信可以在“发送记录”中查看。'),
    ('发送短信', '短信落款', '在“选项”中填写短信落款，发送时勾选“插入落款”，落款会加上括号附在短信末尾，落款的字数也计入短信长度。'),
    ('名片管理', '名片目录', '可以建立多级名片目录为联系人分组，一张名片可以同时放在多个目录中；删除目录时其中的名片不会删除，不在其他目录中的名片会移到“名片目录”下。'),
    ('名片管理', '导入名片', '从Excel表格导入名片时，第一行作为列名：与名片的手机号码、姓名、性别、生日、状态、备注同名的列会自动对应，其他列可以在导入窗口中选择对应；也可以导入每行一个号码的文本文件。'),
    ('数据安全', '数据备份', '请定期使用“数据备份”备份名片、日常用语、收发记录和任务提醒，更换电脑或重装系统后可以用“数据恢复”从备份文件中找回。'),
    ('数据安全', '脱机登录', '勾选“记住密码”并成功登录一次后，可以勾选“脱机登录”，用同一企业ID和密码登录，不连接短信服务也能查看和整理本地的名片与短信记录。');

-- Default card directories.
INSERT INTO tblCdGroup (GpID, Name) VALUES
    ('01', '客户'),
    ('02', '同事'),
    ('03', '朋友');

-- Counters: the highest custom card field number ever given.
INSERT INTO tblIndex (Name, Value) VALUES ('CustomField', 0);
